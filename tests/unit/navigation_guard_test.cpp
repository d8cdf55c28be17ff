/*
 * Runs NavigationGuard against a recording web view and a recording opener, and checks which
 * addresses it opens outside and which scripts it has the page run. Most tests go through
 * run_guard, which registers the opener with the view, parses the address, calls the guard once
 * and hands back both recordings. Two tables divide started page loads into those left alone and
 * those opened outside and sent home. The remaining tests cover finished loads, the exact text
 * passed on, a failing opener, repeated loads and a view without an opener, where a foreign
 * started load ends the process.
 */
#include "src/guard/navigation_guard.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/unit/fakes.h"

namespace velmor {
namespace {

using testing::RecordingOpener;
using testing::RecordingWebView;

// The address it returns to is itself in the table of pages left alone, so going home does not set
// off the guard again.
constexpr const char* kReturnScript = "window.location.replace('https://velmor.test')";

struct GuardRun {
  std::vector<std::string> opened;
  std::vector<std::string> scripts;
};

GuardRun run_guard(std::string_view address, shell::PageLoadPhase phase, bool opener_fails = false) {
  RecordingWebView view;
  auto opener = std::make_shared<RecordingOpener>();
  opener->fail = opener_fails;
  // Registered under the interface type, which is the type the guard looks up. The local shared
  // pointer is kept so that the recording can be read afterwards.
  view.registry.manage<shell::opener::ExternalOpener>(opener);
  auto url = shell::url::Url::parse(address);
  // ASSERT cannot be used in a function that returns a value. The failure is recorded here, and
  // the early return keeps the empty result from being dereferenced. The test still fails, even
  // where it expects empty recordings.
  EXPECT_TRUE(url.has_value()) << address;
  if (!url) return {};
  NavigationGuard{}(view, shell::PageLoadNotice{*url, phase});
  return {opener->opened, view.scripts};
}

struct StaysCase {
  const char* address;
  const char* why;
};

class GuardLeavesAlone : public ::testing::TestWithParam<StaysCase> {};

TEST_P(GuardLeavesAlone, NeitherOpensNorReturns) {
  auto run = run_guard(GetParam().address, shell::PageLoadPhase::Started);
  EXPECT_TRUE(run.opened.empty()) << GetParam().why;
  EXPECT_TRUE(run.scripts.empty()) << GetParam().why;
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

class GuardSendsHome : public ::testing::TestWithParam<StaysCase> {};

TEST_P(GuardSendsHome, OpensExternallyThenReturns) {
  auto run = run_guard(GetParam().address, shell::PageLoadPhase::Started);
  ASSERT_EQ(run.opened.size(), 1u) << GetParam().why;
  // Compared with the parser's text and not with the literal in the table, since parsing may
  // rewrite an address.
  EXPECT_EQ(run.opened[0], shell::url::Url::parse(GetParam().address)->href());
  ASSERT_EQ(run.scripts.size(), 1u) << GetParam().why;
  EXPECT_EQ(run.scripts[0], kReturnScript);
}

INSTANTIATE_TEST_SUITE_P(
    ForeignPages, GuardSendsHome,
    ::testing::Values(StaysCase{"https://example.com/", "foreign host"},
                      StaysCase{"https://api.velmor.test/", "another subdomain"},
                      StaysCase{"https://wwww.velmor.test/", "a label other than www"},
                      StaysCase{"https://velmor.test./", "trailing dot"},
                      StaysCase{"https://www.velmor.test./", "www with trailing dot"},
                      StaysCase{"https://velmor.test.evil.example/", "allowed name as a prefix"},
                      StaysCase{"https://evilvelmor.test/", "allowed name as a suffix"},
                      StaysCase{"foo://VELMOR.TEST/x", "non-special scheme keeps upper case"},
                      StaysCase{"https://127.0.0.1/", "IPv4 host"},
                      StaysCase{"https://[::1]/", "IPv6 host"},
                      StaysCase{"about:blank", "no host"},
                      StaysCase{"data:text/html,hi", "data URL"},
                      StaysCase{"mailto:someone@velmor.test", "mailto has no host"},
                      StaysCase{"shells://velmor.example/", "not the internal scheme"}));

TEST(NavigationGuard, FinishedNoticesDoNothingEvenForForeignPages) {
  for (const char* address : {"https://example.com/", "https://velmor.test/", "about:blank"}) {
    auto run = run_guard(address, shell::PageLoadPhase::Finished);
    EXPECT_TRUE(run.opened.empty()) << address;
    EXPECT_TRUE(run.scripts.empty()) << address;
  }
}

TEST(NavigationGuard, OpenerReceivesTheParsersNormalisedText) {
  auto run = run_guard("HTTPS://Example.COM:443/a/../b/./c?q=1#frag", shell::PageLoadPhase::Started);
  ASSERT_EQ(run.opened.size(), 1u);
  // Scheme and host are lower-cased, port 443 is dropped as the default of https, and /a/../b/./c
  // shrinks to /b/c. Query and fragment stay as they were.
  EXPECT_EQ(run.opened[0], "https://example.com/b/c?q=1#frag");
}

TEST(NavigationGuard, ReturnsHomeEvenWhenTheOpenerFails) {
  auto run = run_guard("https://example.com/", shell::PageLoadPhase::Started, /*opener_fails=*/true);
  // The failing opener still records the attempt, so this shows that it was called and that its
  // failure did not hold back the return script.
  EXPECT_EQ(run.opened.size(), 1u);
  ASSERT_EQ(run.scripts.size(), 1u);
  EXPECT_EQ(run.scripts[0], kReturnScript);
}

TEST(NavigationGuard, HandlesTheSameForeignAddressAgainEachTime) {
  RecordingWebView view;
  auto opener = std::make_shared<RecordingOpener>();
  view.registry.manage<shell::opener::ExternalOpener>(opener);
  auto url = shell::url::Url::parse("https://example.com/");
  // The same view and opener serve all three rounds, so a guard that remembered addresses already
  // handled would leave fewer than three entries.
  for (int i = 0; i < 3; ++i) NavigationGuard{}(view, shell::PageLoadNotice{*url, shell::PageLoadPhase::Started});
  EXPECT_EQ(opener->opened.size(), 3u);
  EXPECT_EQ(view.scripts.size(), 3u);
}

TEST(NavigationGuard, LooksTheOpenerUpOnlyWhenActing) {
  // No opener registered: allowed pages and finished notices pass; a foreign
  // started notice is a fatal error.
  RecordingWebView view;
  auto home = shell::url::Url::parse("https://velmor.test/");
  auto foreign = shell::url::Url::parse("https://example.com/");
  NavigationGuard{}(view, shell::PageLoadNotice{*home, shell::PageLoadPhase::Started});
  NavigationGuard{}(view, shell::PageLoadNotice{*foreign, shell::PageLoadPhase::Finished});
  EXPECT_TRUE(view.scripts.empty());
  // The statement runs in a child process, which must die with this text on its error output, so
  // the test program itself carries on. The two calls above return normally with the same view, so
  // the lookup happens only for a foreign page that has started loading.
  EXPECT_DEATH(NavigationGuard{}(view, shell::PageLoadNotice{*foreign, shell::PageLoadPhase::Started}),
               "service not registered");
}

}  // namespace
}  // namespace velmor
