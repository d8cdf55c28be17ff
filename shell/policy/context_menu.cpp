/*
 * Works as an allowlist: nine entries stay and the default drops the rest, so an enumerator added
 * later is removed until it gets a case here.
 */
#include "shell/policy/context_menu.h"

namespace shell::policy {

bool keep_context_menu_item(ContextMenuItem item) {
  switch (item) {
    case ContextMenuItem::kBack:
    case ContextMenuItem::kForward:
    case ContextMenuItem::kReload:
    case ContextMenuItem::kCut:
    case ContextMenuItem::kCopy:
    case ContextMenuItem::kPaste:
    case ContextMenuItem::kSelectAll:
    case ContextMenuItem::kCopyLinkAddress:
    case ContextMenuItem::kCopyImage:
      return true;
    default:
      return false;
  }
}

}  // namespace shell::policy
