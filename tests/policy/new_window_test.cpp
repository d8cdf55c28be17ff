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
  // The document with the user's latest activation; nullptr: none named.
  const char* activated = nullptr;
};

void PrintTo(const NewWindowCase& c, std::ostream* os) {
  *os << (c.requester != nullptr ? c.requester : "(unknown)") << " -> '" << c.target << "'"
      << (c.gesture ? " with gesture" : " without gesture")
      << (c.activated != nullptr ? std::string(", activated in ") + c.activated : std::string());
}

class NewWindowTable : public ::testing::TestWithParam<NewWindowCase> {};

TEST_P(NewWindowTable, Decides) {
  const NewWindowCase& c = GetParam();
  NewWindowRequest request;
  request.url = c.target;
  if (c.requester != nullptr) request.requester_url = c.requester;
  request.user_gesture = c.gesture;
  if (c.activated != nullptr) request.activated_document = c.activated;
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

// No Referer (a blank window, noreferrer, a referrer policy): the document
// the user's gesture was given to asked, and only with a gesture.
constexpr const char* kHomeOrigin = "https://velmor.test";
constexpr const char* kAdOrigin = "https://ads.example";
INSTANTIATE_TEST_SUITE_P(
    NamedByActivation, NewWindowTable,
    ::testing::Values(
        NewWindowCase{nullptr, "", true, kOpen, kHomeOrigin},
        NewWindowCase{nullptr, "about:blank", true, kOpen, kHome},
        NewWindowCase{nullptr, "https://velmor.test/pop", true, kOpen, kHomeOrigin},
        NewWindowCase{nullptr, "https://elsewhere.example/", true, kDesktop, kHomeOrigin},
        NewWindowCase{nullptr, "mailto:a@example.com", true, kDesktop, kHomeOrigin},
        // Without a gesture the last activation says nothing.
        NewWindowCase{nullptr, "", false, kNothing, kHomeOrigin},
        NewWindowCase{nullptr, "https://velmor.test/pop", false, kNothing, kHomeOrigin},
        // A third-party frame the user clicked in: never a window.
        NewWindowCase{nullptr, "", true, kNothing, kAdOrigin},
        NewWindowCase{nullptr, "https://velmor.test/pop", true, kDesktop, kAdOrigin},
        NewWindowCase{nullptr, "mailto:a@example.com", true, kNothing, kAdOrigin},
        // An opaque origin (a sandboxed frame) and a plain-http home page.
        NewWindowCase{nullptr, "", true, kNothing, "null"},
        NewWindowCase{nullptr, "", true, kNothing, "http://velmor.test"},
        // A Referer, where there is one, names the requester.
        NewWindowCase{"https://ads.example/frame", "", true, kNothing, kHomeOrigin},
        NewWindowCase{"https://ads.example/frame", "https://velmor.test/pop", true, kDesktop, kHomeOrigin},
        NewWindowCase{kHome, "", true, kOpen, kAdOrigin}));

// Which document a gesture belongs to, from the activations reported so far.
struct ActivationCase {
  const char* name;
  // Each step: an origin activated at the given milliseconds, or "" for
  // focus leaving a document.
  std::vector<std::pair<const char*, int>> steps;
  int asked_at_ms;
  const char* expected;  // nullptr: no one
};

TEST(UserActivationsTable, NamesTheDocumentTheGestureBelongsTo) {
  const std::vector<ActivationCase> cases = {
      {"nothing yet", {}, 0, nullptr},
      {"a click in the page", {{kHomeOrigin, 0}, {kHomeOrigin, 80}}, 100, kHomeOrigin},
      {"a click in a frame", {{kAdOrigin, 0}}, 100, kAdOrigin},
      {"focus left for a frame never watched", {{kHomeOrigin, 0}, {"", 50}}, 100, nullptr},
      // The frame's gesture may still run in its timers.
      {"the page right after a frame", {{kAdOrigin, 0}, {"", 10}, {kHomeOrigin, 400}}, 500, nullptr},
      {"the page a second after a frame", {{kAdOrigin, 0}, {"", 10}, {kHomeOrigin, 1400}}, 1500, kHomeOrigin},
      {"a frame right after the page", {{kHomeOrigin, 0}, {kAdOrigin, 300}}, 400, nullptr},
      {"back in the page after a frame and itself", {{kHomeOrigin, 0}, {kAdOrigin, 100}, {kHomeOrigin, 200}},
       1000, nullptr},
      {"the same page again and again", {{kHomeOrigin, 0}, {kHomeOrigin, 300}, {kHomeOrigin, 600}}, 700,
       kHomeOrigin},
  };
  const auto start = UserActivations::Clock::time_point{} + std::chrono::hours(1);
  for (const ActivationCase& c : cases) {
    SCOPED_TRACE(c.name);
    UserActivations activations;
    for (const auto& [origin, ms] : c.steps) {
      if (*origin == '\0') {
        activations.focus_left();
      } else {
        activations.activated(origin, start + std::chrono::milliseconds(ms));
      }
    }
    const auto named = activations.document(start + std::chrono::milliseconds(c.asked_at_ms));
    if (c.expected == nullptr) {
      EXPECT_FALSE(named.has_value()) << *named;
    } else {
      EXPECT_EQ(named, std::optional<std::string_view>(c.expected));
    }
  }
}

}  // namespace
}  // namespace shell::policy
