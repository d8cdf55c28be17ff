// The new-window decision as its table: request × requester → outcome.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/policy/new_window.h"

namespace shell::policy {
namespace {

// The home site is velmor.test and www.velmor.test.
const Site kSite("velmor.test");

struct NewWindowCase {
  const char* requester;  // nullptr: the engine cannot tell
  const char* target;
  bool gesture;
  NewWindowOutcome outcome;
};

void PrintTo(const NewWindowCase& c, std::ostream* os) {
  *os << (c.requester != nullptr ? c.requester : "(unknown)") << " -> '" << c.target << "'"
      << (c.gesture ? " with gesture" : " without gesture");
}

class NewWindowTable : public ::testing::TestWithParam<NewWindowCase> {};

TEST_P(NewWindowTable, Decides) {
  const NewWindowCase& c = GetParam();
  NewWindowRequest request;
  request.url = c.target;
  if (c.requester != nullptr) request.requester_url = c.requester;
  request.user_gesture = c.gesture;
  EXPECT_EQ(decide_new_window(request, kSite), c.outcome);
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
        // A home host on a scheme that is not the web is not a home document,
        // and neither is a plain-http page: grants need a secure origin.
        NewWindowCase{"file://velmor.test/x", "https://velmor.test/", false, kNothing},
        NewWindowCase{"http://velmor.test/account", "https://velmor.test/pop", false, kNothing},
        NewWindowCase{"http://velmor.test/account", "", false, kNothing},
        // A blob: the home site made is the home site's.
        NewWindowCase{"blob:https://velmor.test/0b1c", "https://velmor.test/pop", false, kOpen},
        NewWindowCase{"blob:https://ads.example/0b1c", "https://velmor.test/pop", false, kNothing},
        NewWindowCase{"about:blank", "https://velmor.test/", false, kNothing},
        NewWindowCase{"not a url", "https://velmor.test/", false, kNothing},
        // Rule 4: unknown is not home.
        NewWindowCase{nullptr, "https://velmor.test/", false, kNothing},
        NewWindowCase{nullptr, "", false, kNothing},
        NewWindowCase{nullptr, "https://velmor.test/", true, kDesktop},
        NewWindowCase{nullptr, "mailto:a@example.com", true, kNothing}));

}  // namespace
}  // namespace shell::policy
