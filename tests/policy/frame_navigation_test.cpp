// The frame-navigation decision as its table: address × frame × gesture →
// outcome.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/policy/frame_navigation.h"

namespace shell::policy {
namespace {

struct FrameCase {
  const char* url;
  NavigationFrame frame;
  bool gesture;
  FrameNavigationOutcome outcome;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.url << " frame=" << static_cast<int>(c.frame) << (c.gesture ? " with gesture" : "");
}

class FrameNavigationTable : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameNavigationTable, Decides) {
  const FrameCase& c = GetParam();
  EXPECT_EQ(decide_frame_navigation({c.url, c.frame, c.gesture}), c.outcome);
}

constexpr auto kLoad = FrameNavigationOutcome::kLoad;
constexpr auto kGuard = FrameNavigationOutcome::kAskGuard;
constexpr auto kRefuse = FrameNavigationOutcome::kRefuse;

INSTANTIATE_TEST_SUITE_P(
    All, FrameNavigationTable,
    ::testing::Values(
        FrameCase{"mailto:a@example.com", NavigationFrame::kTopLevel, false, kGuard},
        FrameCase{"https://elsewhere.example/", NavigationFrame::kTopLevel, false, kGuard},
        FrameCase{"https://ads.example/", NavigationFrame::kChild, false, kLoad},
        FrameCase{"HTTP://ads.example/", NavigationFrame::kChild, false, kLoad},
        FrameCase{"about:blank", NavigationFrame::kChild, false, kLoad},
        FrameCase{"data:text/html,x", NavigationFrame::kChild, false, kLoad},
        FrameCase{"blob:https://ads.example/1", NavigationFrame::kChild, false, kLoad},
        // A frame hands nothing over, click or not.
        FrameCase{"mailto:a@example.com?body=Please%20pay", NavigationFrame::kChild, true, kRefuse},
        FrameCase{"tel:+15550100", NavigationFrame::kChild, false, kRefuse},
        FrameCase{"ms-settings:", NavigationFrame::kChild, true, kRefuse},
        FrameCase{"httpx://ads.example/", NavigationFrame::kChild, false, kRefuse},
        // A script address runs in the frame itself; nothing leaves the app.
        FrameCase{"javascript:void(0)", NavigationFrame::kChild, false, kLoad},
        FrameCase{"shell://localhost/sent-away", NavigationFrame::kChild, false, kRefuse},
        FrameCase{"ht", NavigationFrame::kChild, false, kRefuse},
        // Frame unknown: what the engine loads goes on (top-level documents
        // are judged at their response); anything else needs a click.
        FrameCase{"https://ads.example/", NavigationFrame::kUnknown, false, kLoad},
        FrameCase{"mailto:a@example.com", NavigationFrame::kUnknown, false, kRefuse},
        FrameCase{"tel:+15550100", NavigationFrame::kUnknown, false, kRefuse},
        FrameCase{"mailto:a@example.com", NavigationFrame::kUnknown, true, kGuard},
        FrameCase{"made-up:run", NavigationFrame::kUnknown, true, kGuard}));

}  // namespace
}  // namespace shell::policy
