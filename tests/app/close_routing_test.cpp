// Closing a window as the core routes it, wired as shipped: each window
// remembers when its page was last asked (policy/close_request.h).

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/core_fixture.h"

namespace velmor {
namespace {

using namespace std::chrono_literals;
using shell::policy::CloseCause;
using shell::policy::CloseClock;

// Raises close requests as the engine would and checks what the core makes of them: a page asked,
// a question about downloads, windows closed, or the loop told to quit. A table covers one window
// and the time between its requests; the fixtures below it add windows opened by pages and running
// downloads. Where time matters, the core's clock reads a variable, so a step moves that variable
// before it raises the request to be judged by it. Steps are queued first and played by run().
const CloseClock::time_point kStart = CloseClock::time_point{} + 1000h;

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& tested) {
  return tested.param.name;
}

// A request as the engine raises it, at a time after the first one.
struct Request {
  // Counted from kStart, not from the request before: {0s}, {6s}, {9s} leaves gaps of 6 and 3
  // seconds.
  CloseClock::duration at;
  CloseCause cause = CloseCause::kUser;
};

struct RoutingCase {
  const char* name;
  std::vector<Request> requests;
  int pages_asked;
  bool closed;  // without waiting for the page
};

// Googletest finds this by argument-dependent lookup, so it has to stay in RoutingCase's
// namespace; without it a failure prints the case as raw bytes.
void PrintTo(const RoutingCase& c, std::ostream* out) { *out << c.name; }

class CloseRouting : public testing::CoreFixture, public ::testing::WithParamInterface<RoutingCase> {};

TEST_P(CloseRouting, TheEngineIsToldToAskThePageOrToCloseAtOnce) {
  const RoutingCase& c = GetParam();
  make_core();
  CloseClock::time_point now = kStart;
  core_->set_clock([&now] { return now; });
  for (const Request& request : c.requests) {
    // The request is copied into the step. The time is set first, because the core compares it
    // with the last ask as soon as the event arrives.
    engine_.scenario.push_back([&now, request](shell::EngineEvents& events) {
      now = kStart + request.at;
      events.close_requested(1, request.cause);
    });
  }
  run();
  EXPECT_EQ(main_window().pages_asked, c.pages_asked);
  EXPECT_EQ(main_window().closed, c.closed);
  // Asking the page leaves the window open until the engine reports it gone.
  EXPECT_EQ(engine_.quit_called, c.closed);
  EXPECT_EQ(core_->open_windows(), c.closed ? 0u : 1u);
}

// Gaps of 2 and 3 seconds count as insisting, a gap of 6 asks again. With three requests, 9s is
// only 3s after the second ask, so the window closes; measured from the first ask it would be 9s
// and the page would be asked a third time.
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

class CloseRoutingAfterClose : public testing::CoreFixture {};

// window_closed is the engine's report, so the fake's closed flag stays false: it stands for the
// core closing a window. The request after it leaves the count at 1, and looking up window 2,
// which never opened, must not create it.
TEST_F(CloseRoutingAfterClose, ARequestForAWindowThatIsGoneIsIgnored) {
  run([](shell::AppCore&, shell::EngineEvents& events) {
    events.close_requested(1, CloseCause::kUser);
    events.window_closed(1);
    events.close_requested(1, CloseCause::kUser);
    events.close_requested(2, CloseCause::kSessionEnding);
  });
  EXPECT_EQ(main_window().pages_asked, 1);
  EXPECT_FALSE(main_window().closed);
  EXPECT_EQ(engine_.windows.count(2), 0u);
  EXPECT_TRUE(engine_.quit_called);
}

// Main (1) with the windows its pages opened (2) and theirs (3): closing
// main asks each page in turn, and closes them all only when all agree.
class CloseRoutingWithOpenedWindows : public testing::CoreFixture {
 protected:
  using Events = shell::EngineEvents;

  // Builds a chain, 1 opening 2 and 2 opening 3, so closing 1 takes both along and closing 2 takes
  // only 3.
  void open_two_windows(Events& events) {
    shell::policy::NewWindowRequest request;
    request.url = "";
    request.requester_url = "https://velmor.test/";
    ASSERT_EQ(events.new_window_requested(1, request).window, std::optional<shell::WindowId>(2));
    ASSERT_EQ(events.new_window_requested(2, request).window, std::optional<shell::WindowId>(3));
  }
  bool all_closed() {
    return main_window().closed && engine_.windows.at(2).closed && engine_.windows.at(3).closed;
  }

  CloseClock::time_point now = kStart;
};

TEST_F(CloseRoutingWithOpenedWindows, StayInAnyKeepsEveryWindowAndAllAgreeingClosesThem) {
  make_core();
  core_->set_clock([this] { return now; });
  engine_.scenario.push_back([this](Events& events) {
    open_two_windows(events);
    events.close_requested(1, CloseCause::kUser);
    EXPECT_EQ(engine_.asked_to_leave, (std::vector<shell::WindowId>{1}));
    events.page_answered(1, true);
    events.page_answered(3, true);  // not its turn: no answer
    EXPECT_EQ(engine_.asked_to_leave, (std::vector<shell::WindowId>{1, 2}));
    // One refusal ends the round: window 3 is never asked, and the yes from window 1 closes
    // nothing.
    events.page_answered(2, false);
    EXPECT_EQ(engine_.asked_to_leave, (std::vector<shell::WindowId>{1, 2}));
    EXPECT_FALSE(main_window().closed || engine_.windows.at(2).closed || engine_.windows.at(3).closed);
    // The two records are two ways of asking. asked_to_leave keeps the window open after a yes;
    // pages_asked lets it close, which would have lost window 1 before window 2 refused.
    EXPECT_EQ(main_window().pages_asked, 0) << "no page was asked in a way that closes it";
  });
  engine_.scenario.push_back([this](Events& events) {
    EXPECT_FALSE(engine_.quit_called);
    now += 6s;
    events.close_requested(1, CloseCause::kUser);
    // Main is still open before each answer, the last included: nothing closes until window 3
    // agrees, and no yes carries over from the first round.
    for (const shell::WindowId id : {1u, 2u, 3u}) {
      EXPECT_FALSE(main_window().closed);
      events.page_answered(id, true);
    }
    EXPECT_EQ(engine_.asked_to_leave, (std::vector<shell::WindowId>{1, 2, 1, 2, 3}));
    EXPECT_TRUE(all_closed());
  });
  run();
  EXPECT_TRUE(engine_.quit_called);
  EXPECT_EQ(core_->open_windows(), 0u);
}

TEST_F(CloseRoutingWithOpenedWindows, APageThatDoesNotAnswerHoldsNothingAgainstASecondClose) {
  make_core();
  core_->set_clock([this] { return now; });
  engine_.scenario.push_back([this](Events& events) {
    open_two_windows(events);
    events.close_requested(1, CloseCause::kUser);
    events.page_answered(1, true);
    // Window 2 was asked and never answers; window 3 went away meanwhile.
    events.window_closed(3);
    // Two seconds after the ask counts as insisting, so the round waiting on window 2 is given up
    // and the windows close with no further ask.
    now += 2s;
    events.close_requested(1, CloseCause::kUser);
    // all_closed() would not fit here: window 3 was reported gone by the engine, which leaves its
    // closed flag false.
    EXPECT_TRUE(main_window().closed && engine_.windows.at(2).closed);
    EXPECT_EQ(core_->open_windows(), 0u);
  });
  run();
  EXPECT_EQ(engine_.asked_to_leave, (std::vector<shell::WindowId>{1, 2}));
  EXPECT_TRUE(engine_.quit_called);
}

TEST_F(CloseRoutingWithOpenedWindows, AnEngineThatCannotAskWithoutClosingAsksTheWindowClosed) {
  make_core();
  // What remains is the ask that closes the window on a yes. Main alone gets it, and the loop goes
  // on until the engine reports main gone.
  engine_.can_ask_to_leave = false;
  engine_.scenario.push_back([this](Events& events) {
    open_two_windows(events);
    events.close_requested(1, CloseCause::kUser);
  });
  run();
  EXPECT_EQ(main_window().pages_asked, 1);
  EXPECT_EQ(engine_.windows.at(2).pages_asked, 0);
  EXPECT_FALSE(engine_.quit_called);
}


// Downloads running in the windows that would close: the user is asked
// first; keeping the window ends there, cancelling goes on to the page.
class CloseRoutingWithDownloads : public CloseRoutingWithOpenedWindows {
 protected:
  using Question = std::pair<shell::WindowId, std::string>;
};

TEST_F(CloseRoutingWithDownloads, TheUserIsAskedFirstAndEachAnswerDoesWhatItSays) {
  make_core();
  core_->set_clock([this] { return now; });
  engine_.scenario.push_back([this](Events& events) {
    engine_.downloads_running[1] = 1;
    events.close_requested(1, CloseCause::kUser);
    const Question one{1, "A download is still running \u2014 cancel it and close?"};
    EXPECT_EQ(engine_.close_questions, std::vector<Question>{one});
    EXPECT_EQ(main_window().pages_asked, 0) << "the page asked before the user answered";

    events.close_question_answered(1, false);
    EXPECT_EQ(main_window().pages_asked, 0);
    EXPECT_TRUE(engine_.downloads_cancelled.empty());
    // The question was not the page's: closing again at once asks again.
    now += 1s;
    events.close_requested(1, CloseCause::kUser);
    EXPECT_EQ(engine_.close_questions, (std::vector<Question>{one, one}));
    EXPECT_FALSE(main_window().closed);

    events.close_question_answered(1, true);
    EXPECT_EQ(engine_.downloads_cancelled, std::vector<shell::WindowId>{1});
    // With no opened windows to consult, main is asked directly in the way that closes it, hence
    // pages_asked and not asked_to_leave.
    EXPECT_EQ(main_window().pages_asked, 1);
    EXPECT_FALSE(main_window().closed) << "the page has its say still";
    // An answer for a window that is gone does nothing.
    events.window_closed(1);
    events.close_question_answered(1, true);
    EXPECT_EQ(main_window().pages_asked, 1);
  });
  run();
  EXPECT_TRUE(engine_.quit_called);
}

TEST_F(CloseRoutingWithDownloads, TheWindowsClosingWithItCountAndTheSessionEndingNeverAsks) {
  make_core();
  core_->set_clock([this] { return now; });
  engine_.scenario.push_back([this](Events& events) {
    open_two_windows(events);
    engine_.downloads_running[1] = 1;
    engine_.downloads_running[3] = 2;
    // Closing window 2 takes 3 with it, not 1.
    events.close_requested(2, CloseCause::kUser);
    // Window 2 has no download and window 3 has two, so the question says 2; counting main's as
    // well would make it 3.
    EXPECT_EQ(engine_.close_questions,
              (std::vector<Question>{{2, "2 downloads are still running \u2014 cancel them and close?"}}));
    events.close_question_answered(2, true);
    EXPECT_EQ(engine_.downloads_cancelled, (std::vector<shell::WindowId>{2, 3}));
    EXPECT_EQ(engine_.downloads_running.count(1), 1u) << "main's download was cancelled";

    // Main's download is still running and would raise a question if the user were closing; the
    // session ending skips it, so the count stays at 1.
    events.close_requested(1, CloseCause::kSessionEnding);
    EXPECT_EQ(engine_.close_questions.size(), 1u);
    EXPECT_TRUE(all_closed());
  });
  run();
  EXPECT_TRUE(engine_.quit_called);
}

}  // namespace
}  // namespace velmor
