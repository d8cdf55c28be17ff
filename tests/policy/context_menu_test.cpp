// The context menu's entries kept.

#include <gtest/gtest.h>

#include <vector>

#include "shell/policy/context_menu.h"

namespace shell::policy {
namespace {

// Walks the enumeration by number from 0 to kUnknown, which relies on kUnknown being the last
// value: an entry added after it would not be visited. Any other new entry that is kept makes the
// list differ.
TEST(ContextMenu, KeepsExactlyTheEntriesThatKeepTheWindowHome) {
  std::vector<ContextMenuItem> kept;
  for (int i = 0; i <= static_cast<int>(ContextMenuItem::kUnknown); ++i) {
    if (keep_context_menu_item(static_cast<ContextMenuItem>(i))) kept.push_back(static_cast<ContextMenuItem>(i));
  }
  // The comparison includes order, so the expected entries must stand in the order of the
  // enumeration.
  EXPECT_EQ(kept, (std::vector<ContextMenuItem>{ContextMenuItem::kBack, ContextMenuItem::kForward,
                                                ContextMenuItem::kReload, ContextMenuItem::kCut,
                                                ContextMenuItem::kCopy, ContextMenuItem::kPaste,
                                                ContextMenuItem::kSelectAll, ContextMenuItem::kCopyLinkAddress,
                                                ContextMenuItem::kCopyImage}));
}

}  // namespace
}  // namespace shell::policy
