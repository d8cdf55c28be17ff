// The core's recovery routing, as shipped: failed loads, dead page
// processes, the network coming back, a second launch.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "shell/pages/internal_page.h"
#include "shell/pages/shell_pages.h"
#include "shell/policy/load_failure.h"
#include "tests/app/core_fixture.h"

namespace velmor {
namespace {

using namespace std::chrono_literals;
using shell::NavigationDecision;
using shell::PageLoadPhase;
using shell::policy::LoadFailure;
using shell::policy::LoadFailureKind;

// Drives the core through queued engine steps under a clock the tests move by hand. The loop
// drains posted tasks between steps, so a test raises an event in one step and looks at the
// resulting load in the next.
class RecoveryCoreTest : public testing::CoreFixture {
 protected:
  void SetUp() override {
    make_core();
    // Captures this and reads now_ on each call, so moving now_ inside a step takes effect at the
    // core's next reading. Installed here so that the run never starts on another clock.
    core_->set_clock([this] { return now_; });
  }

  void step(std::function<void(shell::EngineEvents&)> f) { engine_.scenario.push_back(std::move(f)); }
  // Throws until the main window has been created, so use it inside steps or after a run that made
  // the window.
  std::vector<std::string>& loads() { return engine_.windows.at(1).loads; }
  std::string page(std::string_view path) {
    // A page that does not exist becomes an empty string. A search for required text then fails
    // cleanly, but a check that some text is absent would pass, so pair it with one for text that
    // must be there.
    auto resource = core_->internal_resource(path);
    return resource ? std::string(resource->content.begin(), resource->content.end()) : std::string();
  }

  // An hour past the clock's epoch, so the current time never equals a default-constructed time
  // point.
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point{} + 1h;
};

TEST_F(RecoveryCoreTest, AnUnreachableSiteShowsTheShellsPageAndIsRetriedOnTheScheduleUntilItAnswers) {
  const std::string account = "https://velmor.test/account";
  step([&](shell::EngineEvents& events) {
    // The decision has to come before the failure: a retry goes to an address the guard let
    // through, and without this one it would go home.
    ASSERT_EQ(events.navigation_requested(1, {account, false}), NavigationDecision::kAllow);
    events.load_failed(1, account, LoadFailure{LoadFailureKind::kConnectionRefused});
  });
  step([&](shell::EngineEvents& events) {
    // The load was posted by the previous step's failure and ran before this step began.
    EXPECT_EQ(loads().back(), "shell://localhost/unreachable");
    // The fake engine never reports page loads by itself, so each step raises the ones a real
    // engine would.
    events.page_load(1, "shell://localhost/unreachable", PageLoadPhase::kStarted);
    ASSERT_EQ(engine_.delayed.size(), 1u);
    EXPECT_EQ(engine_.delayed.front().delay, 2s);
    // The retry loads straight from the timer task, so its effect can be checked without another
    // turn of the loop.
    ASSERT_TRUE(engine_.fire_delayed());
    EXPECT_EQ(loads().back(), account);
    // Still down: the next wait is longer.
    events.load_failed(1, account, LoadFailure{LoadFailureKind::kTimedOut});
  });
  step([&](shell::EngineEvents& events) {
    ASSERT_EQ(engine_.delayed.size(), 1u);
    // The second failure in a row doubles the wait from 2 s to 4 s. The first timer left the queue
    // when it was fired, so the single entry is the new one.
    EXPECT_EQ(engine_.delayed.front().delay, 4s);
    EXPECT_NE(page("/unreachable").find("too long"), std::string::npos);
    // The user pressed "Try again" and the site answered before the timer.
    ASSERT_EQ(events.navigation_requested(1, {account, false}), NavigationDecision::kAllow);
    // The site's page starting ends the failure. The 4 s timer stays in the fake's queue, as the
    // interface offers no way to cancel it.
    events.page_load(1, account, PageLoadPhase::kStarted);
    const std::size_t before = loads().size();
    // The leftover timer does run, and the core has to recognise it as outdated and load nothing.
    ASSERT_TRUE(engine_.fire_delayed());
    EXPECT_EQ(loads().size(), before) << "a retry ran after the site had answered";
  });
  run();
  // Home, the shell's page, the 2 s retry, and the shell's page again. The outdated 4 s timer adds
  // no fifth entry.
  EXPECT_EQ(loads(), (std::vector<std::string>{"https://velmor.test/", "shell://localhost/unreachable", account,
                                               "shell://localhost/unreachable"}));
  const std::string html = page("/unreachable");
  EXPECT_NE(html.find("Try again"), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"" + account + "\""), std::string::npos) << html;
  EXPECT_TRUE(fatal_.empty());
}

TEST_F(RecoveryCoreTest, ReloadOnTheShellsPageRetriesAtOnceAndElsewhereIsTheEnginesOwn) {
  const std::string account = "https://velmor.test/account";
  // Each flag starts as the opposite of what is expected, so a step that never ran fails the test.
  bool reload_before_failure = true;
  bool reload_on_page = false;
  bool reload_after_answer = true;
  std::size_t loads_before_reload = 0;
  step([&](shell::EngineEvents& events) {
    // Nothing failed: a reload is the engine's.
    reload_before_failure = events.reload_requested(1);
    ASSERT_EQ(events.navigation_requested(1, {account, false}), NavigationDecision::kAllow);
    events.load_failed(1, account, LoadFailure{LoadFailureKind::kConnectionRefused});
  });
  step([&](shell::EngineEvents& events) {
    events.page_load(1, "shell://localhost/unreachable", PageLoadPhase::kStarted);
    loads_before_reload = loads().size();
    // True means the core takes the reload over, and false leaves it to the engine. The retry
    // itself is posted, so the count has not changed yet when this call returns.
    reload_on_page = events.reload_requested(1);
    // Once the engine's event is over.
    EXPECT_EQ(loads().size(), loads_before_reload);
  });
  step([&](shell::EngineEvents& events) {
    ASSERT_EQ(loads().size(), loads_before_reload + 1);
    EXPECT_EQ(loads().back(), account);
    // The page stops counting and says it is trying.
    ASSERT_EQ(engine_.windows.at(1).evaluated.size(), 1u);
    EXPECT_NE(engine_.windows.at(1).evaluated.back().find(shell::pages::kCountdownDoneEvent), std::string::npos);
    // The timer of the page shown before is void: no second try.
    ASSERT_TRUE(engine_.fire_delayed());
    // The fired timer belonged to the failure that the reload already retried, so the count stays
    // at one more than before.
    EXPECT_EQ(loads().size(), loads_before_reload + 1);
    ASSERT_EQ(events.navigation_requested(1, {account, false}), NavigationDecision::kAllow);
    // Once the site's page has started, the window is no longer in a failed state and the next
    // reload is the engine's again.
    events.page_load(1, account, PageLoadPhase::kStarted);
    reload_after_answer = events.reload_requested(1);
  });
  run();
  EXPECT_FALSE(reload_before_failure);
  EXPECT_TRUE(reload_on_page);
  EXPECT_FALSE(reload_after_answer);
  // The site's own page hears nothing of retries.
  EXPECT_EQ(engine_.windows.at(1).evaluated.size(), 1u);
}

TEST_F(RecoveryCoreTest, TheShellsPageSaysTheCauseAndCountsDownFromTheScheduledWait) {
  const std::string home = "https://velmor.test/";
  step([&](shell::EngineEvents& events) {
    // The second value is the HTTP status, which the page is expected to name in its heading.
    events.load_failed(1, home, LoadFailure{LoadFailureKind::kEmptyHttpError, 500});
  });
  std::string first;
  std::string second;
  step([&](shell::EngineEvents& events) {
    // Copied now because the same path serves different text after the next failure.
    first = page("/unreachable");
    events.page_load(1, "shell://localhost/unreachable", PageLoadPhase::kStarted);
    ASSERT_TRUE(engine_.fire_delayed());
    // The timer's try tells the page too.
    EXPECT_EQ(engine_.windows.at(1).evaluated.size(), 1u);
    events.load_failed(1, home, LoadFailure{LoadFailureKind::kNameNotResolved});
  });
  // A step of its own, so that anything posted for the second failure has run before the page is
  // read.
  step([&](shell::EngineEvents&) { second = page("/unreachable"); });
  run();
  EXPECT_NE(first.find("<h1>The site answered with error 500</h1>"), std::string::npos) << first;
  // The heading for the status replaces the general wording about not reaching the site; the two
  // must not appear together.
  EXPECT_EQ(first.find("reach the site"), std::string::npos) << first;
  EXPECT_NE(first.find(">Trying again in 2 s\u2026</p>"), std::string::npos) << first;
  EXPECT_NE(second.find("<h1>Can&#39;t find the site</h1>"), std::string::npos) << second;
  // The number shown has to match the scheduled wait, so the second failure reads 4 s where the
  // first read 2 s.
  EXPECT_NE(second.find(">Trying again in 4 s\u2026</p>"), std::string::npos) << second;
}

TEST_F(RecoveryCoreTest, AnErrorAnswerFoundEmptyAfterItStartedKeepsTheScheduleAndADeclaredOneAfterAGoodPageStartsAnew) {
  const std::string account = "https://velmor.test/account";
  // The engine's order for an answer whose length was not declared: the
  // decision, the document starting, then the failure once its body is in.
  const auto empty_answer_after_start = [&](shell::EngineEvents& events) {
    ASSERT_EQ(events.navigation_requested(1, {account, false}), NavigationDecision::kAllow);
    events.page_load(1, account, PageLoadPhase::kStarted);
    // The failure for this same load is still to come, so neither the start nor the finish may
    // reset the schedule for good. If they did, each attempt would wait 2 s.
    events.page_load(1, account, PageLoadPhase::kFinished);
    events.load_failed(1, account, LoadFailure{LoadFailureKind::kEmptyHttpError, 500});
  };
  std::vector<std::chrono::milliseconds> waits;
  step([&](shell::EngineEvents& events) {
    // Each pass fails, records the wait and fires the retry, which the next pass then fails again:
    // 2 s, 4 s, 8 s. All of it fits in one step because the timer is set while load_failed runs,
    // not in a posted task.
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
    ASSERT_EQ(events.navigation_requested(1, {account, false}), NavigationDecision::kAllow);
    events.page_load(1, account, PageLoadPhase::kStarted);
    events.page_load(1, account, PageLoadPhase::kFinished);
    ASSERT_EQ(events.navigation_requested(1, {account, false}), NavigationDecision::kAllow);
    // No page start lies between the decision and this failure, unlike in the loop above. The page
    // that finished before it therefore counts as a recovery, and the wait falls back to 2 s
    // instead of growing to 16 s.
    events.load_failed(1, account, LoadFailure{LoadFailureKind::kEmptyHttpError, 404});
    // The loop fired all three of its timers, so the one entry here belongs to the new failure.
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
  const std::string html = page("/unreachable");
  EXPECT_NE(html.find("href=\"https://velmor.test/\""), std::string::npos) << html;
  EXPECT_EQ(html.find("foreign.test"), std::string::npos) << html;
  // run_loop leaves delayed tasks alone, so the timer is still queued after the run and can be
  // fired against the living core.
  ASSERT_TRUE(engine_.fire_delayed());
  EXPECT_EQ(loads().back(), "https://velmor.test/");
}

TEST_F(RecoveryCoreTest, TheNetworkComingBackRetriesAtOnceAndOnlyWhereSomethingFailed) {
  step([](shell::EngineEvents& events) {
    events.network_available();  // nothing failed yet: nothing loads
    events.load_failed(1, "https://velmor.test/", LoadFailure{LoadFailureKind::kNetworkUnreachable});
  });
  // In a step of its own, so the shell's page has been loaded before the network returns. That
  // gives the order home, shell's page, home.
  step([](shell::EngineEvents& events) { events.network_available(); });
  run();
  EXPECT_EQ(loads(), (std::vector<std::string>{"https://velmor.test/", "shell://localhost/unreachable",
                                               "https://velmor.test/"}));
  // The timer set before the network came back is void.
  ASSERT_TRUE(engine_.fire_delayed());
  // The retry on the network's return already used up this failure, so the old timer must not add
  // a fourth load.
  EXPECT_EQ(loads().size(), 3u);
}

TEST_F(RecoveryCoreTest, CancelledLoadsAndTheShellsOwnPagesNeverFailOver) {
  step([](shell::EngineEvents& events) {
    events.load_failed(1, "https://velmor.test/", LoadFailure{LoadFailureKind::kCancelled});
    events.load_failed(1, "shell://localhost/sent-away", LoadFailure{LoadFailureKind::kOther});
    // Window 9 was never created. The fake throws for an unknown id, so an attempt to load a page
    // there would not go unnoticed.
    events.load_failed(9, "https://velmor.test/", LoadFailure{LoadFailureKind::kConnectionRefused});
  });
  run();
  EXPECT_EQ(loads(), std::vector<std::string>{"https://velmor.test/"});
  // An ignored failure must not leave a timer behind either, or a retry would replace the page
  // later.
  EXPECT_TRUE(engine_.delayed.empty());
}

TEST_F(RecoveryCoreTest, ADeadPageIsReloadedOnceAndASecondQuickDeathShowsTheStoppedPage) {
  const std::string shown = "https://velmor.test/inbox";
  step([&](shell::EngineEvents& events) {
    // The event for a lost process carries only the window, so the address to reload has to come
    // from this earlier page start.
    events.page_load(1, shown, PageLoadPhase::kStarted);
    events.page_process_gone(1);
  });
  step([&](shell::EngineEvents& events) {
    EXPECT_EQ(loads().back(), shown);
    // Four seconds after the first death counts as quick, and the 60 s used below does not. The
    // limit lies somewhere between, and this test does not pin it down.
    now_ += 4s;
    events.page_process_gone(1);
  });
  step([&](shell::EngineEvents& events) {
    EXPECT_EQ(loads().back(), "shell://localhost/stopped");
    // The stopped page is reported as started too, yet it must not become the address that its own
    // Reload link leads to.
    events.page_load(1, "shell://localhost/stopped", PageLoadPhase::kStarted);
    // Long after, the reloaded page dies once more: reloaded again.
    events.page_load(1, shown, PageLoadPhase::kStarted);
    now_ += 60s;
    events.page_process_gone(1);
  });
  run();
  // The first death reloads the inbox, the second, 4 s later, shows the stopped page, and the
  // third, 60 s on, reloads the inbox again.
  EXPECT_EQ(loads(), (std::vector<std::string>{"https://velmor.test/", shown, "shell://localhost/stopped", shown}));
  const std::string html = page("/stopped");
  EXPECT_NE(html.find(">Reload</a>"), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"" + shown + "\""), std::string::npos) << html;
}

// After start-up a page's window failing, or losing its process before its
// page ever started, closes that window only; main and the app stay.
struct PageWindowLoss {
  const char* name;
  // Whether the pop-up's page had started, which is what gives the core an address to reload after
  // its process is lost.
  bool page_started;
  bool view_failed;  // window_failed rather than page_process_gone
  // The expected result: true when the view failed or no page had started, leaving a started page
  // that lost its process as the one case that is reloaded.
  bool closes;
};

class PageWindowLossTable : public RecoveryCoreTest, public ::testing::WithParamInterface<PageWindowLoss> {};

TEST_P(PageWindowLossTable, ClosesThatWindowOnlyOrReloadsItsPage) {
  const PageWindowLoss& c = GetParam();
  const std::string pop = "https://velmor.test/pop";
  step([&](shell::EngineEvents& events) {
    shell::policy::NewWindowRequest request;
    request.url = pop;
    request.requester_url = "https://velmor.test/";
    // The main window is 1, so the pop-up must become 2; the events below are addressed to that
    // id.
    ASSERT_EQ(events.new_window_requested(1, request).window, std::optional<shell::WindowId>(2));
    if (c.page_started) events.page_load(2, pop, PageLoadPhase::kStarted);
    if (c.view_failed) {
      events.window_failed(2, shell::Error{"cannot create the web view"});
    } else {
      events.page_process_gone(2);
    }
  });
  step([&](shell::EngineEvents&) {
    // Runs delayed tasks until none is left, including any that they schedule, so a late reload or
    // close cannot escape the checks.
    while (engine_.fire_delayed()) {
    }
  });
  run();
  // The fake keeps a window's record after it closes, so a closed pop-up can still be looked up.
  const auto& popup = engine_.windows.at(2);
  EXPECT_EQ(popup.closed, c.closes);
  // The streamed message is evaluated only when the check fails, and then fatal_ has a first entry
  // to read.
  EXPECT_TRUE(fatal_.empty()) << fatal_.front();
  EXPECT_FALSE(main_window().closed);
  // Never an empty address: the pop-up's page is only loaded again once it
  // had one.
  EXPECT_EQ(popup.loads, c.closes ? std::vector<std::string>{} : std::vector<std::string>{pop});
}

// The name becomes the suffix of the test's own name, so GoogleTest needs it to be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageWindowLossTable,
    ::testing::Values(PageWindowLoss{"NeverStartedProcessGone", false, false, true},
                      PageWindowLoss{"StartedProcessGone", true, false, false},
                      PageWindowLoss{"NeverStartedViewFailed", false, true, true},
                      PageWindowLoss{"StartedViewFailed", true, true, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(RecoveryCoreTest, TheMainWindowFailingEndsTheAppWithTheFatalText) {
  // The same event that only closes a pop-up ends the application when it names window 1.
  step([&](shell::EngineEvents& events) { events.window_failed(1, shell::Error{"cannot create the web view"}); });
  run();
  EXPECT_EQ(fatal_, std::vector<std::string>{"Failed to setup app: cannot create the web view"});
}

TEST_F(RecoveryCoreTest, ASecondLaunchHandsOverWithoutAWindowOrTheProfile) {
  // Set before the run, since the core asks about a running instance while it starts.
  engine_.another_instance_runs = true;
  run();
  EXPECT_EQ(engine_.claimed_id, "io.velmor.desktop");
  EXPECT_TRUE(engine_.windows.empty());
  // The hand-over has to be settled before the profile directory is made, so a second launch
  // leaves the first one's data alone.
  EXPECT_FALSE(std::filesystem::exists(profile_.path() / "profile"));
  EXPECT_TRUE(fatal_.empty());
}

TEST_F(RecoveryCoreTest, TheFirstLaunchClaimsTheNameAndStartsAsBefore) {
  run();
  EXPECT_EQ(engine_.claimed_id, "io.velmor.desktop");
  EXPECT_EQ(loads(), std::vector<std::string>{"https://velmor.test/"});
  // The counterpart of the check in the hand-over test: it shows that this path is where a normal
  // start puts the profile, so its absence there means something.
  EXPECT_TRUE(std::filesystem::is_directory(profile_.path() / "profile"));
}

}  // namespace
}  // namespace velmor
