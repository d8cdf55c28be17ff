// Closing a window: when the page is asked first, and when it is not. The
// decision as a table over a fixed clock, then the core's use of it against
// the fake engine (each window remembers when its page was last asked).

#include "shell/policy/close_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <vector>

#include "shell/app/app_core.h"
#include "src/config/app_config.h"
#include "tests/unit/fake_engine.h"

namespace velmor {
namespace {

using namespace std::chrono_literals;
using shell::policy::CloseCause;
using shell::policy::CloseClock;
using shell::policy::CloseOutcome;

// Far enough from the clock's zero that subtracting the ages used here, 60 seconds at most, still
// gives a time after it.
const CloseClock::time_point kStart = CloseClock::time_point{} + 1000h;

struct DecisionCase {
  const char* name;
  CloseCause cause;
  std::optional<CloseClock::duration> since_page_asked;  // nothing: never asked
  CloseOutcome outcome;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const DecisionCase& c, std::ostream* out) { *out << c.name; }

// Serves both suites below. The names become part of the test names, so within a suite they must
// be unique and made of letters, digits and underscores.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& tested) {
  return tested.param.name;
}

class CloseDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(CloseDecision, AsksThePageUnlessTheUserInsistsOrTheSessionEnds) {
  const DecisionCase& c = GetParam();
  shell::policy::CloseRequest request{c.cause, kStart, std::nullopt};
  // Turns an age into a point in time: 60s means the page was asked at kStart - 60s, and -1s means
  // one second after kStart. Without an age the request stays marked as never asked.
  if (c.since_page_asked) request.page_last_asked = kStart - *c.since_page_asked;
  EXPECT_EQ(shell::policy::decide_close(request), c.outcome);
}

// The limit itself is outside the period of insisting: one millisecond less than kRepeatedClose
// closes, while exactly kRepeatedClose asks again. A negative age counts as recent, and the end of
// the session closes whatever the age.
INSTANTIATE_TEST_SUITE_P(
    Requests, CloseDecision,
    ::testing::Values(
        DecisionCase{"FirstUserClose", CloseCause::kUser, std::nullopt, CloseOutcome::kAskPage},
        DecisionCase{"AgainAtOnce", CloseCause::kUser, 0ms, CloseOutcome::kCloseNow},
        DecisionCase{"AgainAfterASecond", CloseCause::kUser, 1s, CloseOutcome::kCloseNow},
        DecisionCase{"AgainJustInside", CloseCause::kUser, shell::policy::kRepeatedClose - 1ms,
                     CloseOutcome::kCloseNow},
        DecisionCase{"AgainAtTheLimit", CloseCause::kUser, shell::policy::kRepeatedClose, CloseOutcome::kAskPage},
        DecisionCase{"AgainAMinuteLater", CloseCause::kUser, 60s, CloseOutcome::kAskPage},
        DecisionCase{"AskedInTheFuture", CloseCause::kUser, -1s, CloseOutcome::kCloseNow},
        DecisionCase{"SessionEndsNeverAsked", CloseCause::kSessionEnding, std::nullopt, CloseOutcome::kCloseNow},
        DecisionCase{"SessionEndsLongAfterAsking", CloseCause::kSessionEnding, 60s, CloseOutcome::kCloseNow}),
    case_name<DecisionCase>);

// A request as the engine raises it, at a time after the first one.
struct Request {
  // Counted from kStart and not from the request before, so {6s}, {9s} are three seconds apart.
  CloseClock::duration at;
  CloseCause cause = CloseCause::kUser;
};

struct RoutingCase {
  const char* name;
  std::vector<Request> requests;
  int pages_asked;
  bool closed;  // without waiting for the page
};

void PrintTo(const RoutingCase& c, std::ostream* out) { *out << c.name; }

class CloseRouting : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(CloseRouting, TheEngineIsToldToAskThePageOrToCloseAtOnce) {
  const RoutingCase& c = GetParam();
  auto config = build_app_config({});
  ASSERT_TRUE(config.ok());
  auto value = std::move(config).value();
  // Gives each case a data directory of its own under the temporary folder, so the cases do not
  // share one.
  const auto profile = ::testing::TempDir() + "velmor-close-routing-" + c.name;
  value.settings.windows.at(0).data_directory = profile;
  shell::AppCore core(shell::AppDescription::with_defaults(), std::move(value));
  ASSERT_TRUE(core.build().ok());
  CloseClock::time_point now = kStart;
  // The clock reads the local variable by reference, so each step of the scenario can set the time
  // the core sees. It has to be installed before run, which handles the requests.
  core.set_clock([&now] { return now; });

  testing::FakeEngine engine;
  for (const Request& request : c.requests) {
    engine.scenario.push_back([&now, request](shell::EngineEvents& events) {
      // The time is moved before the event is raised, because the core's decision depends on the
      // time at which the request arrives.
      now = kStart + request.at;
      events.close_requested(1, request.cause);
    });
  }
  ASSERT_TRUE(core.run(engine).ok());
  EXPECT_EQ(engine.windows.at(1).pages_asked, c.pages_asked);
  EXPECT_EQ(engine.windows.at(1).closed, c.closed);
  // Asking the page leaves the window open until the engine reports it gone.
  EXPECT_EQ(engine.quit_called, c.closed);
  EXPECT_EQ(core.open_windows(), c.closed ? 0u : 1u);
}

// The gaps used here fit only a limit above 3 and up to 6 seconds: 2s and 3s close, 6s asks again.
// Changing kRepeatedClose beyond that range means changing these rows.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CloseRouting,
    ::testing::Values(RoutingCase{"OnceAsksThePage", {{0s}}, 1, false},
                      RoutingCase{"TwiceQuicklyClosesTheSecondTime", {{0s}, {2s}}, 1, true},
                      RoutingCase{"TwiceSlowlyAsksAgain", {{0s}, {6s}}, 2, false},
                      // The second ask restarts the time: the third request insists.
                      RoutingCase{"ThreeTimesTheLastQuickly", {{0s}, {6s}, {9s}}, 2, true},
                      RoutingCase{"SessionEndingNeverAsks", {{0s, CloseCause::kSessionEnding}}, 0, true},
                      RoutingCase{"SessionEndingAfterTheUserStayed", {{0s}, {60s, CloseCause::kSessionEnding}}, 1,
                                  true}),
    case_name<RoutingCase>);

TEST(CloseRoutingAfterClose, ARequestForAWindowThatIsGoneIsIgnored) {
  auto config = build_app_config({});
  ASSERT_TRUE(config.ok());
  auto value = std::move(config).value();
  value.settings.windows.at(0).data_directory = ::testing::TempDir() + "velmor-close-routing-gone";
  shell::AppCore core(shell::AppDescription::with_defaults(), std::move(value));
  ASSERT_TRUE(core.build().ok());
  testing::FakeEngine engine;
  engine.scenario.push_back([](shell::EngineEvents& events) {
    events.close_requested(1, CloseCause::kUser);
    events.window_closed(1);
    // No clock is set here, so this request follows the first almost at once and would count as
    // insisting if window 1 were still known. That closed stays false below shows that it was
    // dropped. Window 2 never existed, and even a session end must not create an entry for it.
    events.close_requested(1, CloseCause::kUser);
    events.close_requested(2, CloseCause::kSessionEnding);
  });
  ASSERT_TRUE(core.run(engine).ok());
  EXPECT_EQ(engine.windows.at(1).pages_asked, 1);
  EXPECT_FALSE(engine.windows.at(1).closed);
  EXPECT_EQ(engine.windows.count(2), 0u);
  // The engine's report that the only window has gone is what ends the program here, not a close
  // ordered by the core.
  EXPECT_TRUE(engine.quit_called);
}

}  // namespace
}  // namespace velmor
