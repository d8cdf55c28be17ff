/*
 * Checks what happens to a page address depending on whether it is one of the app's own. A foreign
 * address is cancelled before navigation, sent back by a script once its page has started, and
 * sent home by an engine navigation once it has finished; web, mail and phone links are also
 * handed to an external opener in the first two situations. run_guard drives one such event
 * against recording fakes, drains the view's queue and returns what they recorded. Two
 * parameterised suites run it over tables of addresses, while tests that need a refusing queue,
 * repeated notices or no opener set up the fakes themselves.
 */
#include "src/guard/navigation_guard.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/app/fakes.h"

namespace velmor {
namespace {

using testing::RecordingOpener;
using testing::RecordingWebView;

// Compared as exact text. The address has no trailing slash, unlike the engine navigation expected
// after a finished page; the table of allowed addresses contains this spelling too, so the return
// itself is not treated as foreign.
constexpr const char* kReturnScript = "window.location.replace('https://velmor.test')";

// Copies of what the fakes recorded, so that they outlive the view. `decision` stays empty when a
// page-load notice was sent, because only the navigation check returns one.
struct GuardRun {
  std::vector<std::string> opened;
  std::vector<std::string> scripts;
  std::vector<std::string> navigations;
  std::optional<shell::NavigationDecision> decision;
  std::size_t opened_inside_event = 0;  // hand-overs made before the event returned
};

// Phase nullopt: the navigation-starting check instead of a notice.
GuardRun run_guard(std::string_view address, std::optional<shell::PageLoadPhase> phase, bool opener_fails = false) {
  RecordingWebView view;
  auto opener = std::make_shared<RecordingOpener>();
  opener->fail = opener_fails;
  // The guard gets its opener from the view's registry. The shared pointer lets the test keep
  // reading the same object.
  view.registry.manage<shell::opener::ExternalOpener>(opener);
  auto url = shell::url::Url::parse(address);
  EXPECT_TRUE(url.has_value()) << address;
  // ASSERT cannot be used in a function that returns a value, so a bad address is reported above
  // and an empty run is returned.
  if (!url) return {};
  GuardRun run;
  if (phase) {
    NavigationGuard{}(view, shell::PageLoadNotice{*url, *phase});
  } else {
    run.decision = NavigationGuard{}.before_navigation(view, *url);
  }
  // Counted before the queue is drained: a hand-over made inside the event shows up here, a queued
  // one does not.
  run.opened_inside_event = opener->opened.size();
  // Runs the queued hand-overs, so the copies below have to be taken after it.
  view.drain();
  run.opened = opener->opened;
  run.scripts = view.scripts;
  run.navigations = view.navigations;
  return run;
}

struct StaysCase {
  const char* address;
  const char* why;
};

class GuardLeavesAlone : public ::testing::TestWithParam<StaysCase> {};

TEST_P(GuardLeavesAlone, NeitherOpensNorReturns) {
  // The last, empty value selects the navigation check, so an address has to pass at all three
  // moments.
  for (auto phase : {std::optional(shell::PageLoadPhase::kStarted), std::optional(shell::PageLoadPhase::kFinished),
                     std::optional<shell::PageLoadPhase>()}) {
    auto run = run_guard(GetParam().address, phase);
    EXPECT_TRUE(run.opened.empty()) << GetParam().why;
    EXPECT_TRUE(run.scripts.empty()) << GetParam().why;
    EXPECT_TRUE(run.navigations.empty()) << GetParam().why;
    if (!phase) {
      // An empty optional is not equal to kAllow, so this also fails if no decision was returned.
      EXPECT_EQ(run.decision, shell::NavigationDecision::kAllow) << GetParam().why;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllowedHostsAndInternalScheme, GuardLeavesAlone,
    ::testing::Values(StaysCase{"https://velmor.test/", "home root"}, StaysCase{"https://velmor.test", "return address"},
                      StaysCase{"https://www.velmor.test/account?x=1#top", "www host"},
                      StaysCase{"http://velmor.test:8080/a/b", "other scheme and port"},
                      StaysCase{"https://user:pw@velmor.test/", "user information"},
                      StaysCase{"wss://www.velmor.test/socket", "any scheme with an allowed host"},
                      StaysCase{"ftp://velmor.test/file", "ftp with an allowed host"},
                      StaysCase{"HTTPS://VELMOR.TEST/Path", "special scheme lower-cases the host"},
                      StaysCase{"https://WWW.Velmor.Test/", "special scheme lower-cases the www host"},
                      StaysCase{"foo://velmor.test/x", "non-special scheme, exact host"},
                      StaysCase{"shell://localhost/index.html", "internal scheme"},
                      StaysCase{"shell://anything.example/", "internal scheme, any host"},
                      StaysCase{"shell:opaque", "internal scheme without host"}));

struct ForeignCase {
  const char* address;
  bool handed_over;  // web, mail and phone addresses only
  const char* why;
};

class GuardSendsHome : public ::testing::TestWithParam<ForeignCase> {};

// Cancelling and handing over are separate decisions: about:blank is cancelled too, but nothing is
// opened for it.
TEST_P(GuardSendsHome, CancelsBeforeLoadingAndHandsOverOnlyLinks) {
  auto run = run_guard(GetParam().address, std::nullopt);
  EXPECT_EQ(run.decision, shell::NavigationDecision::kCancel) << GetParam().why;
  EXPECT_EQ(run.opened_inside_event, 0u) << "no system UI inside the engine's event";
  // ASSERT, because the first element is read below.
  ASSERT_EQ(run.opened.size(), GetParam().handed_over ? 1u : 0u) << GetParam().why;
  if (GetParam().handed_over) {
    EXPECT_EQ(run.opened[0], shell::url::Url::parse(GetParam().address)->href());
  }
  // Nothing has loaded yet, so there is no page to return from and neither way home may be used.
  EXPECT_TRUE(run.scripts.empty());
  EXPECT_TRUE(run.navigations.empty());
}

// The return script is expected for each foreign address, handed over or not. Otherwise a page
// such as a data URL would stay in the window.
TEST_P(GuardSendsHome, StartedForeignPageIsHandedOverThenReturned) {
  auto run = run_guard(GetParam().address, shell::PageLoadPhase::kStarted);
  EXPECT_EQ(run.opened_inside_event, 0u);
  ASSERT_EQ(run.opened.size(), GetParam().handed_over ? 1u : 0u) << GetParam().why;
  ASSERT_EQ(run.scripts.size(), 1u) << GetParam().why;
  EXPECT_EQ(run.scripts[0], kReturnScript);
}

// The opener must stay unused here. The started notice already handed the link over, so a page
// that reports both phases would otherwise open twice.
TEST_P(GuardSendsHome, FinishedForeignPageIsSentHomeByTheEngine) {
  auto run = run_guard(GetParam().address, shell::PageLoadPhase::kFinished);
  EXPECT_TRUE(run.opened.empty()) << GetParam().why;
  EXPECT_TRUE(run.scripts.empty());
  ASSERT_EQ(run.navigations.size(), 1u);
  EXPECT_EQ(run.navigations[0], "https://velmor.test/");
}

INSTANTIATE_TEST_SUITE_P(
    ForeignPages, GuardSendsHome,
    ::testing::Values(ForeignCase{"https://example.com/", true, "foreign host"},
                      ForeignCase{"http://example.com/x", true, "plain http"},
                      ForeignCase{"mailto:someone@velmor.test", true, "mailto has no host"},
                      ForeignCase{"tel:+15550100", true, "telephone"},
                      ForeignCase{"https://api.velmor.test/", true, "another subdomain"},
                      ForeignCase{"https://wwww.velmor.test/", true, "a label other than www"},
                      ForeignCase{"https://velmor.test./", true, "trailing dot"},
                      ForeignCase{"https://www.velmor.test./", true, "www with trailing dot"},
                      ForeignCase{"https://velmor.test.evil.example/", true, "allowed name as a prefix"},
                      ForeignCase{"https://evilvelmor.test/", true, "allowed name as a suffix"},
                      ForeignCase{"https://127.0.0.1/", true, "IPv4 host"},
                      ForeignCase{"https://[::1]/", true, "IPv6 host"},
                      ForeignCase{"foo://VELMOR.TEST/x", false, "non-special scheme keeps upper case"},
                      ForeignCase{"about:blank", false, "no host"},
                      ForeignCase{"data:text/html,hi", false, "data URL"},
                      ForeignCase{"blob:https://example.com/0b8e", false, "blob URL"},
                      ForeignCase{"javascript:alert(1)", false, "script URL"},
                      ForeignCase{"ms-settings:privacy", false, "a system settings scheme"},
                      ForeignCase{"search-ms:query=x", false, "a search scheme"},
                      ForeignCase{"file:///etc/passwd", false, "a local file"},
                      ForeignCase{"shells://velmor.example/", false, "not the internal scheme"}));

// When the view refuses to queue the task, the opener is called before the event returns, so the
// link is not lost. The result is therefore checked without draining.
TEST(NavigationGuard, HandsOverInlineWhenTheLoopCannotTakeIt) {
  RecordingWebView view;
  view.fail_queueing = true;
  auto opener = std::make_shared<RecordingOpener>();
  view.registry.manage<shell::opener::ExternalOpener>(opener);
  auto url = shell::url::Url::parse("https://example.com/");
  EXPECT_EQ(NavigationGuard{}.before_navigation(view, *url), shell::NavigationDecision::kCancel);
  EXPECT_EQ(opener->opened, std::vector<std::string>{"https://example.com/"});
}

// Scheme and host become lower case, the default port 443 is dropped, and /a/../b/./c resolves to
// /b/c; query and fragment are kept.
TEST(NavigationGuard, OpenerReceivesTheParsersNormalisedText) {
  auto run = run_guard("HTTPS://Example.COM:443/a/../b/./c?q=1#frag", shell::PageLoadPhase::kStarted);
  ASSERT_EQ(run.opened.size(), 1u);
  EXPECT_EQ(run.opened[0], "https://example.com/b/c?q=1#frag");
}

// The failing opener still records the call, so one opening is expected alongside the script. A
// failed hand-over must not leave the foreign page in the window.
TEST(NavigationGuard, ReturnsHomeEvenWhenTheOpenerFails) {
  auto run = run_guard("https://example.com/", shell::PageLoadPhase::kStarted, /*opener_fails=*/true);
  EXPECT_EQ(run.opened.size(), 1u);
  ASSERT_EQ(run.scripts.size(), 1u);
  EXPECT_EQ(run.scripts[0], kReturnScript);
}

// Three notices with the same address give three openings and three scripts; repeats are not
// filtered out.
TEST(NavigationGuard, HandlesTheSameForeignAddressAgainEachTime) {
  RecordingWebView view;
  auto opener = std::make_shared<RecordingOpener>();
  view.registry.manage<shell::opener::ExternalOpener>(opener);
  auto url = shell::url::Url::parse("https://example.com/");
  for (int i = 0; i < 3; ++i) NavigationGuard{}(view, shell::PageLoadNotice{*url, shell::PageLoadPhase::kStarted});
  view.drain();
  EXPECT_EQ(opener->opened.size(), 3u);
  EXPECT_EQ(view.scripts.size(), 3u);
}

TEST(NavigationGuard, LooksTheOpenerUpOnlyWhenActing) {
  // No opener registered: allowed pages and finished notices pass; handing
  // a foreign page over is a fatal error.
  RecordingWebView view;
  auto home = shell::url::Url::parse("https://velmor.test/");
  auto foreign = shell::url::Url::parse("https://example.com/");
  NavigationGuard{}(view, shell::PageLoadNotice{*home, shell::PageLoadPhase::kStarted});
  NavigationGuard{}(view, shell::PageLoadNotice{*foreign, shell::PageLoadPhase::kFinished});
  EXPECT_TRUE(view.scripts.empty());
  EXPECT_EQ(NavigationGuard{}.before_navigation(view, *home), shell::NavigationDecision::kAllow);
  EXPECT_TRUE(view.scripts.empty());
  // The statement runs in a child process, so its death does not end the test. Nothing drains the
  // queue here, which shows that the opener is looked up inside the event and not in the queued
  // task.
  EXPECT_DEATH(NavigationGuard{}(view, shell::PageLoadNotice{*foreign, shell::PageLoadPhase::kStarted}),
               "service not registered");
  EXPECT_DEATH((void)NavigationGuard{}.before_navigation(view, *foreign), "service not registered");
}

}  // namespace
}  // namespace velmor
