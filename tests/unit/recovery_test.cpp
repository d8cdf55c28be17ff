// Recovering by itself: what a failed load shows and when it is tried again,
// what a window gets when its page's process dies, the hand-over to a
// running instance, and the shell's own page family.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/app/app_core.h"
#include "shell/pages/internal_page.h"
#include "shell/policy/load_failure.h"
#include "shell/policy/page_process.h"
#include "src/config/app_config.h"
#include "src/guard/navigation_guard.h"
#include "tests/unit/fake_engine.h"

namespace velmor {
namespace {

using namespace std::chrono_literals;
using shell::NavigationDecision;
using shell::PageLoadPhase;
using shell::policy::LoadFailure;
using shell::policy::LoadFailureKind;
using shell::policy::LoadFailureOutcome;
using shell::policy::PageProcessOutcome;

// ---------------------------------------------------------------------------
// The load-failure table.

struct FailureCase {
  LoadFailureKind kind;
  LoadFailureOutcome outcome;
  // A fragment of the reason, so the wording around it can change. The kKeepPage row does not use
  // it.
  const char* reason_contains;
};

class LoadFailureTable : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LoadFailureTable, OutcomeAndReason) {
  const FailureCase& c = GetParam();
  // The status goes along with every kind, but only the kEmptyHttpError row looks for 503 in the
  // reason.
  const LoadFailure failure{c.kind, 503};
  EXPECT_EQ(shell::policy::decide_load_failure(failure), c.outcome);
  if (c.outcome == LoadFailureOutcome::kShowUnreachable) {
    EXPECT_NE(shell::policy::unreachable_reason(failure).find(c.reason_contains), std::string::npos)
        << shell::policy::unreachable_reason(failure);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LoadFailureTable,
    ::testing::Values(FailureCase{LoadFailureKind::kCancelled, LoadFailureOutcome::kKeepPage, ""},
                      FailureCase{LoadFailureKind::kNameNotResolved, LoadFailureOutcome::kShowUnreachable, "name"},
                      FailureCase{LoadFailureKind::kConnectionRefused, LoadFailureOutcome::kShowUnreachable, "refused"},
                      FailureCase{LoadFailureKind::kConnectionReset, LoadFailureOutcome::kShowUnreachable, "cut off"},
                      FailureCase{LoadFailureKind::kTimedOut, LoadFailureOutcome::kShowUnreachable, "too long"},
                      FailureCase{LoadFailureKind::kTlsFailed, LoadFailureOutcome::kShowUnreachable, "secure"},
                      FailureCase{LoadFailureKind::kNetworkUnreachable, LoadFailureOutcome::kShowUnreachable,
                                  "network"},
                      FailureCase{LoadFailureKind::kEmptyHttpError, LoadFailureOutcome::kShowUnreachable, "503"},
                      FailureCase{LoadFailureKind::kOther, LoadFailureOutcome::kShowUnreachable, "could not"}));

struct HttpAnswerCase {
  int status;
  std::uint64_t body_length;
  bool shown;
};

class HttpAnswerTable : public ::testing::TestWithParam<HttpAnswerCase> {};

TEST_P(HttpAnswerTable, AnErrorWithNothingToShowIsNotShown) {
  EXPECT_EQ(shell::policy::shows_http_answer(GetParam().status, GetParam().body_length), GetParam().shown);
}

// An answer is held back only when its status is 400 or more and its body is empty. 399 with no
// body is shown, 400 with none is not, and a single byte is enough to show a 404.
INSTANTIATE_TEST_SUITE_P(Answers, HttpAnswerTable,
                         ::testing::Values(HttpAnswerCase{200, 0, true}, HttpAnswerCase{204, 0, true},
                                           HttpAnswerCase{304, 0, true}, HttpAnswerCase{399, 0, true},
                                           HttpAnswerCase{400, 0, false}, HttpAnswerCase{404, 0, false},
                                           HttpAnswerCase{404, 1, true}, HttpAnswerCase{500, 0, false},
                                           HttpAnswerCase{500, 2048, true}, HttpAnswerCase{503, 0, false}));

struct DelayCase {
  unsigned attempt;
  std::chrono::milliseconds delay;
};

class RetryScheduleTable : public ::testing::TestWithParam<DelayCase> {};

TEST_P(RetryScheduleTable, SoonAtFirstThenBackingOffToThirtySeconds) {
  EXPECT_EQ(shell::policy::retry_delay(GetParam().attempt), GetParam().delay);
}

// The wait doubles from two seconds: 2, 4, 8, 16. The fifth attempt would get 32 and is cut to 30.
// Attempt 0 counts like attempt 1, and ~0u, the largest unsigned value, must still reach the cap
// instead of overflowing on the way.
INSTANTIATE_TEST_SUITE_P(Attempts, RetryScheduleTable,
                         ::testing::Values(DelayCase{0, 2s}, DelayCase{1, 2s}, DelayCase{2, 4s}, DelayCase{3, 8s},
                                           DelayCase{4, 16s}, DelayCase{5, 30s}, DelayCase{6, 30s},
                                           DelayCase{40, 30s}, DelayCase{~0u, 30s}));

struct RetryAddressCase {
  const char* failed;
  bool is_home;
  const char* expected;
};

class RetryAddressTable : public ::testing::TestWithParam<RetryAddressCase> {};

TEST_P(RetryAddressTable, TheAddressTheUserWasGoingToIfHomeElseTheStart) {
  EXPECT_EQ(shell::policy::retry_address(GetParam().failed, GetParam().is_home, "https://velmor.test/"),
            GetParam().expected);
}

// The failed address is kept only if it is both home and non-empty. The last row is marked home
// yet goes to the start, because there is no address to load. A kept address comes back unchanged,
// query included.
INSTANTIATE_TEST_SUITE_P(
    Addresses, RetryAddressTable,
    ::testing::Values(RetryAddressCase{"https://velmor.test/account?x=1", true, "https://velmor.test/account?x=1"},
                      RetryAddressCase{"https://www.velmor.test/", true, "https://www.velmor.test/"},
                      RetryAddressCase{"https://foreign.test/", false, "https://velmor.test/"},
                      RetryAddressCase{"", true, "https://velmor.test/"}));

// ---------------------------------------------------------------------------
// The crash-loop rule: a sequence of deaths (seconds since the first) and
// what each one gets.

struct DeathsCase {
  // Becomes part of the test's name through the lambda that ends the table, so it must be unique
  // there and hold no spaces or dashes.
  const char* name;
  std::vector<std::chrono::milliseconds> at;
  std::vector<PageProcessOutcome> outcomes;
};

class CrashLoopTable : public ::testing::TestWithParam<DeathsCase> {};

TEST_P(CrashLoopTable, ReloadUnlessTheLastDeathWasWithinTenSeconds) {
  // One rule object lives through the whole sequence, because the answer to a death depends on the
  // one before it.
  shell::policy::PageProcessRule rule;
  // An hour past the clock's zero, so a default time point lies well over ten seconds before the
  // first death.
  const auto origin = std::chrono::steady_clock::time_point{} + 1h;
  std::vector<PageProcessOutcome> got;
  for (const auto at : GetParam().at) got.push_back(rule.on_process_gone(origin + at));
  EXPECT_EQ(got, GetParam().outcomes);
}

constexpr auto kReload = PageProcessOutcome::kReload;
constexpr auto kStopped = PageProcessOutcome::kShowStopped;

// The gap is measured from the previous death, not the first: in QuietThenLoop the third comes at
// 65s, only 5s after the second, and gets the stopped page. The limit is inclusive, so a gap of
// 10s stops and one of 10001ms reloads.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CrashLoopTable,
    ::testing::Values(DeathsCase{"Once", {0ms}, {kReload}},
                      DeathsCase{"TwiceQuickly", {0ms, 3s}, {kReload, kStopped}},
                      DeathsCase{"TwiceAtTheLimit", {0ms, 10s}, {kReload, kStopped}},
                      DeathsCase{"TwiceJustAfter", {0ms, 10001ms}, {kReload, kReload}},
                      DeathsCase{"ReloadAfterTheStoppedPageDiesAgainQuickly", {0ms, 2s, 9s}, {kReload, kStopped, kStopped}},
                      DeathsCase{"LongApart", {0ms, 60s, 120s}, {kReload, kReload, kReload}},
                      DeathsCase{"QuietThenLoop", {0ms, 60s, 65s}, {kReload, kReload, kStopped}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// ---------------------------------------------------------------------------
// The page family.

TEST(InternalPage, EveryTextIsEscapedAndTheActionIsOptional) {
  const std::string page = shell::pages::render_page({
      .title = "<T>",
      .heading = "a & b",
      .detail = "\"quoted\" 'x'",
      .action = shell::pages::PageAction{"Go <now>", "https://velmor.test/?a=1&b=\"2\""},
  });
  EXPECT_NE(page.find("<title>&lt;T&gt;</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("<h1>a &amp; b</h1>"), std::string::npos) << page;
  EXPECT_NE(page.find("&quot;quoted&quot; &#39;x&#39;"), std::string::npos) << page;
  // The address is escaped inside its attribute too. Raw quotes around the 2 would end the href
  // early, and the browser turns the entities back into the real address when it reads the link.
  EXPECT_NE(page.find("href=\"https://velmor.test/?a=1&amp;b=&quot;2&quot;\">Go &lt;now&gt;</a>"), std::string::npos)
      << page;
  // Light and dark, from the system's preference, in the one stylesheet.
  EXPECT_NE(page.find(shell::pages::page_stylesheet()), std::string::npos);
  EXPECT_NE(page.find("prefers-color-scheme:dark"), std::string::npos);

  // Without an action the page has no link at all. The space in "<a " keeps the search from
  // matching other tags that start with the same letter.
  const std::string plain = shell::pages::render_page({.title = "t", .heading = "h", .detail = "d", .action = std::nullopt});
  EXPECT_EQ(plain.find("<a "), std::string::npos) << plain;
  EXPECT_EQ(plain.find("<script"), std::string::npos) << plain;
}

// ---------------------------------------------------------------------------
// The core routes: failed loads, dead page processes, the network coming
// back, a second launch.

class RecoveryCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, because GoogleTest makes a new fixture object for each test and a member would start
    // at zero every time. It keeps the folders of one process apart.
    static std::atomic<int> counter{0};
    folder_ = std::filesystem::temp_directory_path() /
              ("velmor-recovery-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               std::to_string(counter++) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // This form throws when it fails, so a test does not start on top of leftovers; TearDown uses
    // the form that reports through an error code.
    std::filesystem::remove_all(folder_);
    auto description = shell::AppDescription::with_defaults();
    // The guard is the application's own, so the kAllow answers the tests ask for come from its
    // navigation rules and not from a stub.
    description.set_page_load_hook(std::make_shared<const NavigationGuard>());
    auto config = build_app_config({});
    ASSERT_TRUE(config.ok());
    auto value = std::move(config).value();
    // Has to be set before the settings are moved into the core, or the profile would go to its
    // configured place instead of the test's folder.
    value.settings.windows.at(0).data_directory = (folder_ / "profile").string();
    core_ = std::make_unique<shell::AppCore>(std::move(description), std::move(value));
    ASSERT_TRUE(core_->build().ok());
    core_->set_fatal_handler([this](std::string_view message) { fatal_.emplace_back(message); });
    // The core is given now_ as its time, so a test moves the clock by adding to it and need not
    // sleep.
    core_->set_clock([this] { return now_; });
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // A failed ASSERT in a helper returns from the helper alone, so the rest of the test still runs.
  void run() { ASSERT_TRUE(core_->run(engine_).ok()); }
  // Steps must be queued before run(). A test ends a step where the next one is to see what the
  // core did in response.
  void step(std::function<void(shell::EngineEvents&)> f) { engine_.scenario.push_back(std::move(f)); }
  // Lists what the core told window 1 to load; navigations that a test merely reports as events do
  // not appear in it.
  std::vector<std::string>& loads() { return engine_.windows.at(1).loads; }
  // A path that is not served gives an empty string. A check that some text is present then fails,
  // but a check that it is absent would pass.
  std::string page(std::string_view path) {
    auto resource = core_->internal_resource(path);
    return resource ? std::string(resource->content.begin(), resource->content.end()) : std::string();
  }

  std::filesystem::path folder_;
  testing::FakeEngine engine_;
  std::unique_ptr<shell::AppCore> core_;
  std::vector<std::string> fatal_;
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point{} + 1h;
};

TEST_F(RecoveryCoreTest, AnUnreachableSiteShowsTheShellsPageAndIsRetriedOnTheScheduleUntilItAnswers) {
  const std::string account = "https://velmor.test/account";
  step([&](shell::EngineEvents& events) {
    // The decision comes first because it makes the address one a retry may go to; a failure
    // without it sends the retry to the start address.
    ASSERT_EQ(events.navigation_starting(1, {account, false}), NavigationDecision::kAllow);
    events.load_failed(1, account, LoadFailure{LoadFailureKind::kConnectionRefused});
  });
  step([&](shell::EngineEvents& events) {
    EXPECT_EQ(loads().back(), "shell://localhost/unreachable");
    // The start of the shell's own page must not count as the site's answer. If it reset the
    // schedule, the next wait would be 2s again and not 4s.
    events.page_load(1, "shell://localhost/unreachable", PageLoadPhase::kStarted);
    ASSERT_EQ(engine_.delayed.size(), 1u);
    EXPECT_EQ(engine_.delayed.front().delay, 2s);
    ASSERT_TRUE(engine_.fire_delayed());
    EXPECT_EQ(loads().back(), account);
    // Still down: the next wait is longer.
    events.load_failed(1, account, LoadFailure{LoadFailureKind::kTimedOut});
  });
  step([&](shell::EngineEvents& events) {
    ASSERT_EQ(engine_.delayed.size(), 1u);
    EXPECT_EQ(engine_.delayed.front().delay, 4s);
    // The page follows the latest failure, so the timeout's reason has replaced the refusal's.
    EXPECT_NE(page("/unreachable").find("too long"), std::string::npos);
    // The user pressed "Try again" and the site answered before the timer.
    ASSERT_EQ(events.navigation_starting(1, {account, false}), NavigationDecision::kAllow);
    events.page_load(1, account, PageLoadPhase::kStarted);
    // The old timer is still queued and still fires, but the start of the account page has made it
    // void. An unchanged load count shows that it did nothing.
    const std::size_t before = loads().size();
    ASSERT_TRUE(engine_.fire_delayed());
    EXPECT_EQ(loads().size(), before) << "a retry ran after the site had answered";
  });
  run();
  // The start address, the failure page, the timer's retry, and the failure page again.
  EXPECT_EQ(loads(), (std::vector<std::string>{"https://velmor.test/", "shell://localhost/unreachable", account,
                                               "shell://localhost/unreachable"}));
  const std::string html = page("/unreachable");
  EXPECT_NE(html.find("Try again"), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"" + account + "\""), std::string::npos) << html;
  EXPECT_TRUE(fatal_.empty());
}

TEST_F(RecoveryCoreTest, AnErrorAnswerFoundEmptyAfterItStartedKeepsTheScheduleAndADeclaredOneAfterAGoodPageStartsAnew) {
  const std::string account = "https://velmor.test/account";
  // The engine's order for an answer whose length was not declared: the
  // decision, the document starting, then the failure once its body is in.
  const auto empty_answer_after_start = [&](shell::EngineEvents& events) {
    // Here the document starts and even finishes before it fails. A start may therefore void a
    // waiting timer but must not forget the earlier failures, or each wait in the loop would be
    // 2s.
    ASSERT_EQ(events.navigation_starting(1, {account, false}), NavigationDecision::kAllow);
    events.page_load(1, account, PageLoadPhase::kStarted);
    events.page_load(1, account, PageLoadPhase::kFinished);
    events.load_failed(1, account, LoadFailure{LoadFailureKind::kEmptyHttpError, 500});
  };
  std::vector<std::chrono::milliseconds> waits;
  step([&](shell::EngineEvents& events) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      empty_answer_after_start(events);
      events.page_load(1, "shell://localhost/unreachable", PageLoadPhase::kStarted);
      ASSERT_EQ(engine_.delayed.size(), 1u);
      waits.push_back(engine_.delayed.front().delay);
      ASSERT_TRUE(engine_.fire_delayed());
      EXPECT_EQ(loads().back(), account);
    }
    // The site answers with a page; later a reload of it is refused for a
    // declared-empty error before it starts: a first failure again.
    ASSERT_EQ(events.navigation_starting(1, {account, false}), NavigationDecision::kAllow);
    events.page_load(1, account, PageLoadPhase::kStarted);
    events.page_load(1, account, PageLoadPhase::kFinished);
    ASSERT_EQ(events.navigation_starting(1, {account, false}), NavigationDecision::kAllow);
    // No page start comes between this decision and the failure. The page before it finished
    // without failing, which ended the earlier run of failures, so the wait is 2s and not 16s.
    events.load_failed(1, account, LoadFailure{LoadFailureKind::kEmptyHttpError, 404});
    ASSERT_EQ(engine_.delayed.size(), 1u);
    waits.push_back(engine_.delayed.front().delay);
  });
  run();
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{2s, 4s, 8s, 2s}));
  EXPECT_TRUE(fatal_.empty());
}

TEST_F(RecoveryCoreTest, AFailedAddressTheGuardDidNotLetThroughIsNotWhereARetryGoes) {
  step([](shell::EngineEvents& events) {
    // A failure reported for an address no navigation decision allowed.
    events.load_failed(1, "https://foreign.test/x", LoadFailure{LoadFailureKind::kNameNotResolved});
  });
  run();
  // The page's link and the timer must agree: both lead to the start address, and the foreign one
  // is not even named.
  const std::string html = page("/unreachable");
  EXPECT_NE(html.find("href=\"https://velmor.test/\""), std::string::npos) << html;
  EXPECT_EQ(html.find("foreign.test"), std::string::npos) << html;
  ASSERT_TRUE(engine_.fire_delayed());
  EXPECT_EQ(loads().back(), "https://velmor.test/");
}

TEST_F(RecoveryCoreTest, TheNetworkComingBackRetriesAtOnceAndOnlyWhereSomethingFailed) {
  step([](shell::EngineEvents& events) {
    events.network_available();  // nothing failed yet: nothing loads
    events.load_failed(1, "https://velmor.test/", LoadFailure{LoadFailureKind::kNetworkUnreachable});
  });
  step([](shell::EngineEvents& events) { events.network_available(); });
  run();
  // The second signal retried without waiting for the timer; the first added no load.
  EXPECT_EQ(loads(), (std::vector<std::string>{"https://velmor.test/", "shell://localhost/unreachable",
                                               "https://velmor.test/"}));
  // The timer set before the network came back is void.
  ASSERT_TRUE(engine_.fire_delayed());
  // Firing the timer succeeds because it is still queued, so only the unchanged count shows that
  // it is void.
  EXPECT_EQ(loads().size(), 3u);
}

TEST_F(RecoveryCoreTest, CancelledLoadsAndTheShellsOwnPagesNeverFailOver) {
  // Three failures to ignore: a cancelled load, one of the shell's own addresses, and window 9,
  // which was never opened.
  step([](shell::EngineEvents& events) {
    events.load_failed(1, "https://velmor.test/", LoadFailure{LoadFailureKind::kCancelled});
    events.load_failed(1, "shell://localhost/sent-away", LoadFailure{LoadFailureKind::kOther});
    events.load_failed(9, "https://velmor.test/", LoadFailure{LoadFailureKind::kConnectionRefused});
  });
  run();
  EXPECT_EQ(loads(), std::vector<std::string>{"https://velmor.test/"});
  EXPECT_TRUE(engine_.delayed.empty());
}

TEST_F(RecoveryCoreTest, ADeadPageIsReloadedOnceAndASecondQuickDeathShowsTheStoppedPage) {
  const std::string shown = "https://velmor.test/inbox";
  step([&](shell::EngineEvents& events) {
    // The start tells the core which page is on show. The reload goes to this address, not to the
    // window's start address.
    events.page_load(1, shown, PageLoadPhase::kStarted);
    events.page_process_gone(1);
  });
  step([&](shell::EngineEvents& events) {
    EXPECT_EQ(loads().back(), shown);
    now_ += 4s;
    events.page_process_gone(1);
  });
  step([&](shell::EngineEvents& events) {
    EXPECT_EQ(loads().back(), "shell://localhost/stopped");
    events.page_load(1, "shell://localhost/stopped", PageLoadPhase::kStarted);
    // Long after, the reloaded page dies once more: reloaded again.
    events.page_load(1, shown, PageLoadPhase::kStarted);
    // A gap of 60s is past the ten-second limit, so the earlier stopped page does not hold back a
    // new reload.
    now_ += 60s;
    events.page_process_gone(1);
  });
  run();
  EXPECT_EQ(loads(), (std::vector<std::string>{"https://velmor.test/", shown, "shell://localhost/stopped", shown}));
  const std::string html = page("/stopped");
  EXPECT_NE(html.find(">Reload</a>"), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"" + shown + "\""), std::string::npos) << html;
}

TEST_F(RecoveryCoreTest, ASecondLaunchHandsOverWithoutAWindowOrTheProfile) {
  // run() still asserts success, so handing over is a normal end and not an error. The name must
  // be claimed before the window and the profile folder are created, or a second launch would
  // leave traces of both.
  engine_.another_instance_runs = true;
  run();
  EXPECT_EQ(engine_.claimed_id, "io.velmor.desktop");
  EXPECT_TRUE(engine_.windows.empty());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "profile"));
  EXPECT_TRUE(fatal_.empty());
}

TEST_F(RecoveryCoreTest, TheFirstLaunchClaimsTheNameAndStartsAsBefore) {
  run();
  // The same claim as in the second launch, but here no other instance answers, so the profile
  // folder is created and the start address loads.
  EXPECT_EQ(engine_.claimed_id, "io.velmor.desktop");
  EXPECT_EQ(loads(), std::vector<std::string>{"https://velmor.test/"});
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "profile"));
}

}  // namespace
}  // namespace velmor
