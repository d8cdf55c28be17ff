// The new-window decision, the frame-navigation decision and the context
// menu's entries, each as its table: request × requester → outcome.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/policy/bridge_sender.h"
#include "shell/policy/context_menu.h"
#include "shell/policy/frame_navigation.h"
#include "shell/policy/new_window.h"

namespace shell::policy {
namespace {

// The rule the application uses, in small: the home site is velmor.test and
// www.velmor.test, on any scheme.
bool is_test_home(const url::Url& url) {
  const auto host = url.serialized_host();
  return host && (*host == "velmor.test" || *host == "www.velmor.test");
}

// Rows fill these fields by position. Requester and target have the same type, so swapping them
// still compiles and quietly tests another request.
struct NewWindowCase {
  const char* requester;  // nullptr: the engine cannot tell
  const char* target;
  bool gesture;
  NewWindowOutcome outcome;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace. A
// null requester is replaced because streaming a null char pointer is undefined, and the quotes
// keep an empty target visible.
void PrintTo(const NewWindowCase& c, std::ostream* os) {
  *os << (c.requester != nullptr ? c.requester : "(unknown)") << " -> '" << c.target << "'"
      << (c.gesture ? " with gesture" : " without gesture");
}

class NewWindowTable : public ::testing::TestWithParam<NewWindowCase> {};

TEST_P(NewWindowTable, Decides) {
  const NewWindowCase& c = GetParam();
  // A string_view must not be built from a null pointer, so null becomes nullopt and stays
  // distinct from an empty address. The explicit optional gives both branches of the conditional a
  // common type.
  const NewWindowRequest request{c.target, c.requester != nullptr ? std::optional<std::string_view>(c.requester)
                                                                  : std::nullopt,
                                 c.gesture};
  EXPECT_EQ(decide_new_window(request, is_test_home), c.outcome);
}

constexpr auto kOpen = NewWindowOutcome::kOpenVelmorWindow;
constexpr auto kDesktop = NewWindowOutcome::kHandToDesktop;
constexpr auto kNothing = NewWindowOutcome::kNothing;
constexpr const char* kHome = "https://velmor.test/account";

INSTANTIATE_TEST_SUITE_P(
    HomeRequester, NewWindowTable,
    ::testing::Values(
        // Rule 1: home asks for home or a blank window, with or without a click.
        NewWindowCase{kHome, "https://velmor.test/pop", false, kOpen},
        NewWindowCase{kHome, "https://www.velmor.test/pop", true, kOpen},
        NewWindowCase{kHome, "http://velmor.test:8080/pop", true, kOpen},
        NewWindowCase{"https://www.velmor.test/", "about:blank", false, kOpen},
        NewWindowCase{kHome, "", false, kOpen},
        // Rule 2: anything else is a hand-over after a click, or nothing.
        NewWindowCase{kHome, "https://elsewhere.example/pop", true, kDesktop},
        NewWindowCase{kHome, "http://elsewhere.example/", true, kDesktop},
        NewWindowCase{kHome, "mailto:someone@example.com", true, kDesktop},
        NewWindowCase{kHome, "tel:+15550100", true, kDesktop},
        NewWindowCase{kHome, "https://elsewhere.example/pop", false, kNothing},
        NewWindowCase{kHome, "mailto:someone@example.com", false, kNothing},
        NewWindowCase{kHome, "ftp://velmor.test/file", true, kNothing},
        NewWindowCase{kHome, "about:srcdoc", true, kNothing},
        NewWindowCase{kHome, "data:text/html,<p>hi", true, kNothing},
        NewWindowCase{kHome, "javascript:alert(1)", true, kNothing},
        NewWindowCase{kHome, "file:///etc/passwd", true, kNothing},
        NewWindowCase{kHome, "ms-settings:", true, kNothing},
        NewWindowCase{kHome, "https://sub.velmor.test/", true, kDesktop},
        NewWindowCase{kHome, "https://velmor.test.foreign.test/", false, kNothing},
        NewWindowCase{kHome, "https://exa mple.com/", true, kNothing}));

INSTANTIATE_TEST_SUITE_P(
    OtherOrUnknownRequester, NewWindowTable,
    ::testing::Values(
        // Rule 3: never a window, whatever it targets; a click hands over
        // web addresses only.
        NewWindowCase{"https://ads.example/frame", "https://velmor.test/", true, kDesktop},
        NewWindowCase{"https://ads.example/frame", "about:blank", true, kNothing},
        NewWindowCase{"https://ads.example/frame", "https://velmor.test/", false, kNothing},
        NewWindowCase{"https://ads.example/frame", "https://sign-in.example/", false, kNothing},
        NewWindowCase{"https://ads.example/frame", "https://sign-in.example/", true, kDesktop},
        NewWindowCase{"https://ads.example/frame", "mailto:a@example.com?body=x", true, kNothing},
        NewWindowCase{"https://ads.example/frame", "tel:+15550100", true, kNothing},
        NewWindowCase{"https://sub.velmor.test/", "https://velmor.test/", false, kNothing},
        // A home host on a scheme that is not the web is not a home document.
        NewWindowCase{"file://velmor.test/x", "https://velmor.test/", false, kNothing},
        NewWindowCase{"about:blank", "https://velmor.test/", false, kNothing},
        NewWindowCase{"not a url", "https://velmor.test/", false, kNothing},
        // Rule 4: unknown is not home.
        NewWindowCase{nullptr, "https://velmor.test/", false, kNothing},
        NewWindowCase{nullptr, "", false, kNothing},
        NewWindowCase{nullptr, "https://velmor.test/", true, kDesktop},
        NewWindowCase{nullptr, "mailto:a@example.com", true, kNothing}));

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

// The scheme is compared whole and without regard to case: HTTP: loads in a child frame, while
// httpx: and the bare "ht", which has no colon, are refused. Mail addresses show what the frame
// changes: top level asks the guard without a click, a child frame refuses even with one, and an
// unknown frame asks the guard only after a click.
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
        FrameCase{"ht", NavigationFrame::kChild, false, kRefuse},
        // Frame unknown: what the engine loads goes on (top-level documents
        // are judged at their response); anything else needs a click.
        FrameCase{"https://ads.example/", NavigationFrame::kUnknown, false, kLoad},
        FrameCase{"mailto:a@example.com", NavigationFrame::kUnknown, false, kRefuse},
        FrameCase{"tel:+15550100", NavigationFrame::kUnknown, false, kRefuse},
        FrameCase{"mailto:a@example.com", NavigationFrame::kUnknown, true, kGuard},
        FrameCase{"made-up:run", NavigationFrame::kUnknown, true, kGuard}));

struct SenderCase {
  // Views into string literals, which live for the whole program, so copies of the parameter stay
  // valid.
  std::vector<std::string_view> addresses;
  // nullopt means the addresses do not agree on a single sender.
  std::optional<std::string> sender;
};

class BridgeSenderTable : public ::testing::TestWithParam<SenderCase> {};

TEST_P(BridgeSenderTable, Decides) {
  EXPECT_EQ(bridge_sender(GetParam().addresses), GetParam().sender);
}

INSTANTIATE_TEST_SUITE_P(
    All, BridgeSenderTable,
    ::testing::Values(SenderCase{{}, std::nullopt},
                      SenderCase{{"https://velmor.test/a"}, "https://velmor.test/a"},
                      SenderCase{{"https://velmor.test/a", "https://velmor.test/a"}, "https://velmor.test/a"},
                      // Same site, other page: still two senders.
                      SenderCase{{"https://velmor.test/a", "https://velmor.test/b"}, std::nullopt},
                      SenderCase{{"https://velmor.test/a", "https://velmor.test/a", "https://www.velmor.test/a"},
                                 std::nullopt},
                      SenderCase{{"", "https://velmor.test/a"}, std::nullopt}));

TEST(ContextMenu, KeepsExactlyTheEntriesThatKeepTheWindowHome) {
  std::vector<ContextMenuItem> kept;
  // Walks the enum by number, which relies on values running from zero without gaps and on
  // kUnknown being the last. An entry added before kUnknown is then covered at once; one placed
  // after it would not be tried.
  for (int i = 0; i <= static_cast<int>(ContextMenuItem::kUnknown); ++i) {
    if (keep_context_menu_item(static_cast<ContextMenuItem>(i))) kept.push_back(static_cast<ContextMenuItem>(i));
  }
  // Vectors compare in order, so this list must follow the enum's order, and a newly kept entry
  // fails the test until it is listed.
  EXPECT_EQ(kept, (std::vector<ContextMenuItem>{ContextMenuItem::kBack, ContextMenuItem::kForward,
                                                ContextMenuItem::kReload, ContextMenuItem::kCut,
                                                ContextMenuItem::kCopy, ContextMenuItem::kPaste,
                                                ContextMenuItem::kSelectAll, ContextMenuItem::kCopyLinkAddress,
                                                ContextMenuItem::kCopyImage}));
}

}  // namespace
}  // namespace shell::policy
