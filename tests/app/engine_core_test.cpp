// The shell's behaviour over the engine interface, driven through a fake
// engine: window lifecycle and exit, scripts across threads, the bridge and
// its replies, navigation decisions, fatal reports.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/app/app_core.h"
#include "shell/opener/external_opener.h"
#include "src/config/app_config.h"
#include "src/guard/navigation_guard.h"
#include "tests/app/core_fixture.h"

namespace velmor {
namespace {

using shell::NavigationDecision;
using shell::PageLoadPhase;
using testing::FakeEngine;

namespace fs = std::filesystem;

// Runs the shell's core against a fake engine and compares what the core asked of it: windows
// made, addresses loaded, scripts run, replies sent, the loop told to quit. A typical test builds
// the core, queues steps that play the engine's events, calls run() and reads the fake's record.
// Where the work is split into steps matters: the core puts much of it off until the engine's
// event has returned, so a check in the same step proves the delay and a later step sees the
// result. Main is window 1, and popups take ids from 2 up in the order they open.
struct Counter final : shell::PageLoadHook {
  mutable std::vector<std::string> notices;
  void operator()(shell::WebView&, const shell::PageLoadNotice& notice) const override {
    notices.push_back(notice.url.href());
  }
};

class EngineCoreTest : public testing::CoreFixture {};

TEST_F(EngineCoreTest, CreatesTheWindowOnceTheLoopRunsAndExitsAfterItCloses) {
  make_core();
  // The engine's report that the last window is gone is what makes the core end the loop; the next
  // test leaves it out and the loop is not told to quit.
  engine_.scenario.push_back([](shell::EngineEvents& events) { events.window_closed(1); });
  run();
  EXPECT_TRUE(engine_.quit_called);
  ASSERT_EQ(engine_.windows.size(), 1u);
  const auto& window = main_window();
  EXPECT_EQ(window.request.settings->label, "main");
  EXPECT_EQ(window.request.application_id, "io.velmor.desktop");
  ASSERT_TRUE(window.request.icon.has_value());
  // 32 by 32 pixels at 4 bytes each, 4096 bytes in all.
  EXPECT_EQ(window.request.icon->rgba.size(), 32u * 32u * 4u);
  // Every page script is in force before the first load, which is home.
  EXPECT_EQ(window.loads, std::vector<std::string>{"https://velmor.test/"});
  // The fake notes how many scripts were registered at each load. A single entry equal to the
  // final count means there was one load and no script came after it; a late script would have
  // missed that page.
  EXPECT_EQ(window.scripts_at_load, std::vector<std::size_t>{window.scripts.size()});
  EXPECT_EQ(window.scripts.size(), core_->page_scripts(shell::scripts::Transport::kWebkit).size());
  EXPECT_EQ(core_->open_windows(), 0u);
  EXPECT_TRUE(fatal_.empty());
}

TEST_F(EngineCoreTest, TheLoopKeepsRunningWhileAWindowIsOpen) {
  make_core();
  run();  // the scenario ends with the window still open
  // run() returned because the fake had no more steps to play, not because the core asked it to
  // stop.
  EXPECT_FALSE(engine_.quit_called);
  EXPECT_EQ(core_->open_windows(), 1u);
}

TEST_F(EngineCoreTest, SetupFailuresAreFatalWithTheSetupMessage) {
  struct Case {
    const char* why;
    std::function<void(FakeEngine&)> arrange;
    // Left empty when the failure comes from arrange alone; the loop tests it before queueing,
    // since calling an empty std::function throws.
    std::function<void(shell::EngineEvents&)> event;
    const char* message;
  };
  const Case cases[] = {
      {"the engine cannot create the window", [](FakeEngine& e) { e.fail_create = true; }, nullptr,
       "Failed to setup app: the engine refused the window"},
      {"the view fails later", [](FakeEngine&) {},
       [](shell::EngineEvents& events) { events.window_failed(1, shell::Error{"no runtime"}); },
       "Failed to setup app: no runtime"},
  };
  for (const auto& c : cases) {
    FakeEngine engine;
    // The fixture keeps its reports across cases, so they are cleared here, and each case gets a
    // new core and an engine of its own. Otherwise the second case would count two messages.
    fatal_.clear();
    make_core();
    c.arrange(engine);
    if (c.event) engine.scenario.push_back(c.event);
    // A failed set-up still counts as a successful run: the error goes to the fatal handler, not
    // into run()'s result. Compare the last test, where the engine itself does not start.
    ASSERT_TRUE(core_->run(engine).ok());
    ASSERT_EQ(fatal_.size(), 1u) << c.why;
    EXPECT_EQ(fatal_[0], c.message) << c.why;
  }
}

TEST_F(EngineCoreTest, AnUnusableProfileFolderStopsStartUpWithItsPath) {
  // A folder that would have to live under a regular file.
  const fs::path file = profile_.path() / "a-file";
  // The temporary stream closes at the end of the statement, so the regular file is on disk before
  // the core tries to make a folder beneath it.
  std::ofstream(file) << "x";
  make_core((file / "profile").string());
  run();
  ASSERT_EQ(fatal_.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test. What follows the
  // last colon is the system's own wording, which differs between platforms and is left unchecked.
  EXPECT_EQ(fatal_[0].rfind("Failed to setup app: cannot use the profile folder " + (file / "profile").string() + ": ", 0),
            0u)
      << fatal_[0];
  EXPECT_TRUE(engine_.windows.empty()) << "the engine never saw the window";
}

TEST_F(EngineCoreTest, TheProfileFolderIsCreatedAndHandedToTheEngine) {
  make_core();
  run();
  const auto& folder = main_window().request.profile_folder;
  ASSERT_TRUE(folder.has_value());
  // The fixture creates only the parent folder and names "profile" inside it, so a directory found
  // here was made by the core.
  EXPECT_TRUE(fs::is_directory(*folder));
  EXPECT_TRUE(fs::is_empty(*folder)) << "the write check leaves nothing behind";
}

TEST_F(EngineCoreTest, ScriptsRunAtOnceOnTheLoopAndAreQueuedFromOtherThreads) {
  make_core();
  engine_.scenario.push_back([this](shell::EngineEvents&) {
    auto* view = core_->view(1);
    ASSERT_NE(view, nullptr);
    // Steps run on the loop's thread, so the script reaches the view before the call returns.
    EXPECT_TRUE(view->evaluate_script("on the loop").ok());
    EXPECT_EQ(main_window().evaluated, std::vector<std::string>{"on the loop"});
    // Success from another thread means only that the script was queued. The join makes sure the
    // queueing is over before the checks below, and the task itself waits until this step has
    // returned.
    std::thread other([view] { EXPECT_TRUE(view->evaluate_script("from a thread").ok()); });
    other.join();
    EXPECT_EQ(main_window().evaluated.size(), 1u) << "not run on the other thread";
    EXPECT_EQ(engine_.queued_tasks(), 1u);
  });
  run();
  // The queued script ran later on the loop, after the direct one.
  EXPECT_EQ(main_window().evaluated, (std::vector<std::string>{"on the loop", "from a thread"}));
}

TEST_F(EngineCoreTest, AScriptQueuedForAWindowThatClosedIsDropped) {
  make_core();
  engine_.scenario.push_back([this](shell::EngineEvents& events) {
    auto* view = core_->view(1);
    // The script is accepted while the window is open, and the window goes before the loop reaches
    // the task. The caller has already been told ok, so a dropped script is not reported back to
    // it.
    std::thread other([view] { EXPECT_TRUE(view->evaluate_script("too late").ok()); });
    other.join();
    events.window_closed(1);
  });
  run();
  EXPECT_TRUE(main_window().evaluated.empty());
  EXPECT_EQ(core_->view(1), nullptr);
}

TEST_F(EngineCoreTest, QueueingFailsWhenTheLoopRefuses) {
  make_core();
  engine_.scenario.push_back([this](shell::EngineEvents&) {
    auto* view = core_->view(1);
    // Set before the thread starts, so the thread is sure to see it. With no loop to take the
    // task, the caller gets the failure at once and does not wait.
    engine_.refuse_posts = true;
    std::thread other([view] { EXPECT_FALSE(view->evaluate_script("x").ok()); });
    other.join();
  });
  run();
}

// Finds the key in the bridge script without knowing the text around it: a 32-character window
// slides along until it holds nothing but lowercase hex digits. With the text k=" before the key,
// positions 0 to 2 each take in a character that is not hex, and position 3 matches. The result is
// empty when there is no such run, so callers should check its length.
std::string run_key_of(const std::string& bridge_script) {
  // Written as a sum because size() is unsigned: size() - 32 would wrap to a huge number for a
  // script shorter than 32 characters.
  for (std::size_t i = 0; i + 32 <= bridge_script.size(); ++i) {
    auto candidate = bridge_script.substr(i, 32);
    if (candidate.find_first_not_of("0123456789abcdef") == std::string::npos) return candidate;
  }
  return {};
}

TEST_F(EngineCoreTest, BridgeMessagesAreAnsweredAfterTheEventThroughTheEngineOrNotAtAll) {
  make_core();
  engine_.scenario.push_back([this](shell::EngineEvents& events) {
    const std::string key = run_key_of(main_window().scripts.at(0));
    ASSERT_EQ(key.size(), 32u);
    // The id in the message is the page's own and comes back inside the reply. The number given to
    // bridge_message, such as 10, is the engine's, and the fake files the reply under it.
    const auto message = [&](std::string_view with_key, int id) {
      return nlohmann::json{{"key", with_key}, {"id", id}, {"cmd", "greet"},
                            {"args", {{"url", "https://example.com/"}}}}
          .dump();
    };
    // Of the five messages, two are answered. 10 has the key and a home address, so it gets as far
    // as the command table, which has no greet. 13 has the key but a foreign address and is
    // refused by the access list. 11 lacks this run's key, 12 does not parse and 14 names no
    // window, so they get silence, not an error.
    events.bridge_message(1, 10, message(key, 1), "https://velmor.test/");
    events.bridge_message(1, 11, message(std::string(32, '0'), 2), "https://velmor.test/");
    events.bridge_message(1, 12, "not json", "https://velmor.test/");
    events.bridge_message(1, 13, message(key, 3), "https://example.com/");
    events.bridge_message(99, 14, message(key, 4), "https://velmor.test/");  // no such window
    EXPECT_TRUE(main_window().replies.empty()) << "commands run after the engine's event, not inside it";
  });
  run();
  const auto& replies = main_window().replies;
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(replies.at(10)),
            (nlohmann::json{{"id", 1}, {"ok", false}, {"payload", "Command greet not found"}}));
  EXPECT_EQ(nlohmann::json::parse(replies.at(13))["payload"], "Command greet not allowed by ACL");
}

TEST_F(EngineCoreTest, NavigationsAreDecidedByTheHookBeforeLoading) {
  make_core();
  std::vector<NavigationDecision> decisions;
  engine_.scenario.push_back([&](shell::EngineEvents& events) {
    // Something has to be on show first: with no page started, a cancelled navigation would bring
    // up the shell's own page, as in the next test, and loads would hold two entries.
    events.page_load(1, "https://velmor.test/", PageLoadPhase::kStarted);
    // In order: a subdomain of home is allowed; a foreign site and a mail address are cancelled
    // and handed over; an unknown scheme is cancelled and goes nowhere; the shell's own page is
    // allowed; an address with a space in its host is cancelled.
    for (const char* url : {"https://www.velmor.test/a", "https://example.com/", "mailto:a@velmor.test",
                            "made-up-scheme:run", "shell://localhost/sent-away", "https://exa mple.com/"}) {
      decisions.push_back(events.navigation_requested(1, {url, false}));
    }
    // The true marks a redirect. A foreign address reached that way is cancelled and handed over
    // just like one requested directly.
    decisions.push_back(events.navigation_requested(1, {"https://example.com/landing", true}));
  });
  run();
  EXPECT_EQ(decisions, (std::vector<NavigationDecision>{NavigationDecision::kAllow, NavigationDecision::kCancel,
                                                        NavigationDecision::kCancel, NavigationDecision::kCancel,
                                                        NavigationDecision::kAllow, NavigationDecision::kCancel,
                                                        NavigationDecision::kCancel}));
  // The page the user was on stays: nothing is loaded in its place. Only
  // web and mail addresses went to the desktop, once each, after the event.
  EXPECT_EQ(main_window().loads, std::vector<std::string>{"https://velmor.test/"});
  EXPECT_EQ(opener_->opened, (std::vector<std::string>{"https://example.com/", "mailto:a@velmor.test",
                                                       "https://example.com/landing"}));
}

TEST_F(EngineCoreTest, AFirstLoadSentAwayShowsTheShellsOwnPageOnce) {
  make_core();
  engine_.scenario.push_back([](shell::EngineEvents& events) {
    // The start address redirects to another site before anything committed.
    EXPECT_EQ(events.navigation_requested(1, {"https://elsewhere.example/", true}), NavigationDecision::kCancel);
  });
  // A step of its own, because the core loads its page only after the cancelled event has
  // returned. The engine then asks about that address like any other, and it must be allowed or
  // the window would stay empty.
  engine_.scenario.push_back([](shell::EngineEvents& events) {
    EXPECT_EQ(events.navigation_requested(1, {"shell://localhost/sent-away", false}), NavigationDecision::kAllow);
    events.page_load(1, "shell://localhost/sent-away", PageLoadPhase::kStarted);
    // Trying again from that page and being sent away again keeps the page.
    EXPECT_EQ(events.navigation_requested(1, {"https://elsewhere.example/", true}), NavigationDecision::kCancel);
  });
  run();
  // The second refusal added no third entry; loading the page again each time would let a site
  // that keeps redirecting cause load after load.
  EXPECT_EQ(main_window().loads, (std::vector<std::string>{"https://velmor.test/", "shell://localhost/sent-away"}));
  auto page = core_->internal_resource("/sent-away");
  ASSERT_TRUE(page.has_value());
  const std::string html(page->content.begin(), page->content.end());
  // The page must offer a link home, as the user has no other page in this window to go back to.
  EXPECT_NE(html.find("href=\"https://velmor.test/\""), std::string::npos) << html;
  EXPECT_EQ(page->mime_type, "text/html");
  EXPECT_FALSE(core_->internal_resource("/other").has_value());
}

TEST_F(EngineCoreTest, PageLoadsReachTheHookAndAForeignPageThatFinishedIsSentHome) {
  make_core();
  engine_.scenario.push_back([](shell::EngineEvents& events) {
    events.page_load(1, "https://velmor.test/", PageLoadPhase::kStarted);
    events.page_load(1, "https://velmor.test/", PageLoadPhase::kFinished);
    // A foreign page that got past the navigation check and kept the view.
    events.page_load(1, "https://foreign.example/", PageLoadPhase::kFinished);
    events.page_load(7, "https://foreign.example/", PageLoadPhase::kFinished);  // unknown window
  });
  run();
  EXPECT_EQ(main_window().loads, std::vector<std::string>{"https://velmor.test/"});
  // Sending home replaces the page, which the fake records apart from ordinary loads. One entry
  // means that neither the home page that finished nor unknown window 7 set it off.
  EXPECT_EQ(main_window().replaced, std::vector<std::string>{"https://velmor.test/"});
}

TEST_F(EngineCoreTest, EventsForAClosedWindowAreIgnored) {
  make_core();
  engine_.scenario.push_back([](shell::EngineEvents& events) {
    events.window_closed(1);
    // The second report must change nothing: the number of open windows stays at 0.
    events.window_closed(1);
    // For an open window this would be a fatal set-up failure; once the window is gone it is
    // dropped and fatal_ stays empty.
    events.window_failed(1, shell::Error{"late"});
    events.page_load(1, "https://foreign.example/", PageLoadPhase::kFinished);
  });
  run();
  EXPECT_TRUE(fatal_.empty());
  EXPECT_EQ(main_window().loads.size(), 1u);
  EXPECT_EQ(core_->open_windows(), 0u);
}

// A new-window request as an engine reports it.
shell::policy::NewWindowRequest window_request(std::string_view url, std::optional<std::string_view> requester,
                                       bool gesture = false) {
  shell::policy::NewWindowRequest request;
  request.url = url;
  // nullopt stands for an engine that does not say who asked. The core then has to go by the
  // activated document, and without one it opens no window.
  request.requester_url = requester;
  request.user_gesture = gesture;
  return request;
}

TEST_F(EngineCoreTest, AHomePageGetsAWindowOfOursWithItsOwnBridgeThatClosesWithMain) {
  make_core();
  shell::NewWindowDecision decision;
  engine_.scenario.push_back([&](shell::EngineEvents& events) {
    auto request = window_request("https://velmor.test/pop", "https://velmor.test/");
    // Only the width is given, to show that a missing height is passed on as missing and not
    // filled in.
    request.width = 400;
    decision = events.new_window_requested(1, request);
  });
  engine_.scenario.push_back([this](shell::EngineEvents& events) {
    const std::string key = run_key_of(engine_.windows.at(2).scripts.at(0));
    const std::string call =
        nlohmann::json{{"key", key}, {"id", 1}, {"cmd", "greet"}, {"args", nlohmann::json::object()}}.dump();
    // Judged by the popup's own address: a foreign one is refused by the
    // access list, a home one reaches the command table.
    events.bridge_message(2, 20, call, "https://elsewhere.example/");
    events.bridge_message(2, 21, call, "https://velmor.test/pop");
  });
  // Closing main waits for its own step, because bridge commands run after their event; closed in
  // the same step, the popup would be gone before its replies were sent.
  engine_.scenario.push_back([](shell::EngineEvents& events) { events.window_closed(1); });
  run();
  ASSERT_EQ(decision.window, std::optional<shell::WindowId>(2));
  const auto& popup = engine_.windows.at(2);
  EXPECT_EQ(popup.request.opener, std::optional<shell::WindowId>(1));
  EXPECT_EQ(popup.request.settings, main_window().request.settings);
  EXPECT_EQ(popup.request.width, std::optional<std::uint32_t>(400));
  EXPECT_EQ(popup.request.height, std::nullopt);
  EXPECT_EQ(popup.request.profile_folder, main_window().request.profile_folder);
  // Equal scripts mean the popup carries the same key as main, so it is the address that separates
  // the two calls above.
  EXPECT_EQ(popup.scripts, main_window().scripts);
  EXPECT_TRUE(popup.loads.empty()) << "the engine loads the requested address in the view it hands back";
  EXPECT_EQ(nlohmann::json::parse(popup.replies.at(20))["payload"], "Command greet not allowed by ACL");
  EXPECT_EQ(nlohmann::json::parse(popup.replies.at(21))["payload"], "Command greet not found");
  // Replies go to the window that called, even though main opened it.
  EXPECT_TRUE(main_window().replies.empty());
  // Closing main closed the popup too, and ended the loop.
  EXPECT_TRUE(popup.closed);
  EXPECT_TRUE(engine_.quit_called);
  EXPECT_EQ(core_->open_windows(), 0u);
  EXPECT_TRUE(opener_->opened.empty());
}

TEST_F(EngineCoreTest, APopupThatClosesLeavesMainAndItsOwnPopupsGoWithIt) {
  make_core();
  engine_.scenario.push_back([](shell::EngineEvents& events) {
    ASSERT_EQ(events.new_window_requested(1, window_request("about:blank", "https://velmor.test/")).window,
              std::optional<shell::WindowId>(2));
    // Window 2 opens window 3, so closing 2 takes 3 along while main, further up the chain, stays.
    // That leaves one window open and the loop running.
    ASSERT_EQ(events.new_window_requested(2, window_request("", "https://velmor.test/")).window,
              std::optional<shell::WindowId>(3));
    events.window_closed(2);
  });
  run();
  EXPECT_TRUE(engine_.windows.at(3).closed);
  EXPECT_FALSE(main_window().closed);
  EXPECT_FALSE(engine_.quit_called);
  EXPECT_EQ(core_->open_windows(), 1u);
}

TEST_F(EngineCoreTest, ABlankWindowThePageClickedAsksForWaitsForItsAddressUnderTheGuard) {
  make_core();
  std::vector<std::optional<shell::WindowId>> windows;
  engine_.scenario.push_back([&](shell::EngineEvents& events) {
    // No request names who asked: the clicked document does.
    auto blank = window_request("", std::nullopt, true);
    blank.activated_document = "https://velmor.test";
    windows.push_back(events.new_window_requested(1, blank).window);
    auto from_frame = blank;
    // The same request, clicked in a foreign document: no window opens, so the list ends as 2 and
    // nothing.
    from_frame.activated_document = "https://ads.example";
    windows.push_back(events.new_window_requested(1, from_frame).window);
  });
  engine_.scenario.push_back([](shell::EngineEvents& events) {
    // The engine's initial empty document is nothing the guard sends away.
    events.page_load(2, "about:blank", shell::PageLoadPhase::kStarted);
    events.page_load(2, "about:blank", shell::PageLoadPhase::kFinished);
  });
  engine_.scenario.push_back([this](shell::EngineEvents& events) {
    // Checked one step later, so that anything the guard had put off after the blank page would
    // have shown by now.
    EXPECT_TRUE(engine_.windows.at(2).evaluated.empty());
    EXPECT_TRUE(engine_.windows.at(2).replaced.empty());
    // What the opener then loads in it is judged as in any window.
    events.page_load(2, "https://elsewhere.example/", shell::PageLoadPhase::kStarted);
  });
  engine_.scenario.push_back([](shell::EngineEvents& events) { events.window_closed(1); });
  run();
  EXPECT_EQ(windows, (std::vector<std::optional<shell::WindowId>>{2u, std::nullopt}));
  EXPECT_EQ(engine_.windows.size(), 2u);
  EXPECT_EQ(engine_.windows.at(2).evaluated.size(), 1u) << "the guard's way back";
  EXPECT_EQ(opener_->opened, std::vector<std::string>{"https://elsewhere.example/"});
}

TEST_F(EngineCoreTest, AWindowOpenedForADownloadAloneClosesAndItsOpenerShowsIt) {
  make_core();
  std::vector<shell::policy::DownloadDecision> decisions;
  engine_.scenario.push_back([&](shell::EngineEvents& events) {
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(events.new_window_requested(1, window_request("https://velmor.test/file.zip", "https://velmor.test/"))
                      .window.has_value());
    }
    // Window 3 shows a page before its download; window 2 shows nothing.
    events.page_load(3, "https://velmor.test/files", shell::PageLoadPhase::kStarted);
    const shell::DownloadStart start{"https://velmor.test/", "https://velmor.test/file.zip", "file.zip"};
    // The three windows differ only in what they have shown. Window 2 showed nothing, so its
    // download is shown in its opener, window 1; windows 3 and 1 keep theirs, hence the two empty
    // answers.
    decisions.push_back(events.download_starting(2, start));
    decisions.push_back(events.download_starting(3, start));
    decisions.push_back(events.download_starting(1, start));
    EXPECT_FALSE(engine_.windows.at(2).closed) << "not inside the engine's event";
  });
  engine_.scenario.push_back([this](shell::EngineEvents& events) {
    // The close is put on a timer that the fake fires by hand. The first call finds the one for
    // window 2, and the second finds none, so windows 3 and 1 had none set.
    EXPECT_TRUE(engine_.fire_delayed());
    EXPECT_FALSE(engine_.fire_delayed()) << "only the download's own window closes";
    events.window_closed(1);
  });
  run();
  ASSERT_EQ(decisions.size(), 3u);
  for (const auto& decision : decisions) EXPECT_EQ(decision.outcome, shell::policy::DownloadOutcome::kSave);
  EXPECT_EQ(decisions[0].shown_in_window, std::optional<std::uint32_t>(1));
  EXPECT_EQ(decisions[1].shown_in_window, std::nullopt);
  EXPECT_EQ(decisions[2].shown_in_window, std::nullopt);
  EXPECT_TRUE(engine_.windows.at(2).closed);
}

TEST_F(EngineCoreTest, PrintIsJudgedByWhoAskedAndWhetherADialogShows) {
  make_core();
  using shell::policy::PrintOutcome;
  using shell::policy::PrintSource;
  std::vector<PrintOutcome> outcomes;
  engine_.scenario.push_back([&](shell::EngineEvents& events) {
    // Five answers in order: home page shown, foreign page ignored, user shown, user ignored while
    // a dialog is already up, unknown window ignored.
    outcomes.push_back(events.print_requested(1, PrintSource::kPage, "https://velmor.test/", false));
    outcomes.push_back(events.print_requested(1, PrintSource::kPage, "https://ads.example/", false));
    outcomes.push_back(events.print_requested(1, PrintSource::kUser, "", false));
    outcomes.push_back(events.print_requested(1, PrintSource::kUser, "", true));
    outcomes.push_back(events.print_requested(7, PrintSource::kUser, "", false));  // no such window
    events.window_closed(1);
  });
  run();
  EXPECT_EQ(outcomes, (std::vector<PrintOutcome>{PrintOutcome::kShow, PrintOutcome::kIgnore, PrintOutcome::kShow,
                                                 PrintOutcome::kIgnore, PrintOutcome::kIgnore}));
}

TEST_F(EngineCoreTest, AWindowAPageOpenedIsTitledWithItsPageAndMainKeepsItsOwn) {
  make_core();
  engine_.scenario.push_back([](shell::EngineEvents& events) {
    ASSERT_EQ(events.new_window_requested(1, window_request("", "https://velmor.test/")).window,
              std::optional<shell::WindowId>(2));
    // Main ignores its page's title, so its record keeps the single "Velmor". The popup puts the
    // page's title before the name, and an empty title leaves the name alone instead of a dangling
    // dash.
    events.page_title_changed(1, "Inbox");
    events.page_title_changed(2, "Invoice 42");
    events.page_title_changed(2, "");
    events.window_closed(1);
  });
  run();
  EXPECT_EQ(main_window().titles, std::vector<std::string>{"Velmor"});
  EXPECT_EQ(engine_.windows.at(2).titles, (std::vector<std::string>{"Invoice 42 \u2014 Velmor", "Velmor"}));
}

TEST_F(EngineCoreTest, OtherRequestsGetNoWindowAndAClickHandsTheAddressOverOnceAfterTheEvent) {
  make_core();
  std::vector<std::optional<shell::WindowId>> windows;
  engine_.scenario.push_back([&](shell::EngineEvents& events) {
    const auto ask = [&](shell::policy::NewWindowRequest request) {
      windows.push_back(events.new_window_requested(1, request).window);
    };
    // This is the one request handed to the desktop: a foreign address, asked for by a home page,
    // with a click. The mail address further down also has a click but comes from a foreign page,
    // so it goes nowhere.
    ask(window_request("https://elsewhere.example/pop", "https://velmor.test/", true));
    ask(window_request("https://velmor.test/pop", "https://ads.example/"));
    ask(window_request("https://velmor.test/pop", std::nullopt));
    ask(window_request("mailto:a@example.com", "https://ads.example/", true));
    // Home address and home requester together open window 2, although a click came with it; the
    // address is not handed over as well.
    ask(window_request("https://velmor.test/pop", "https://velmor.test/", true));
    EXPECT_TRUE(opener_->opened.empty()) << "nothing is handed over inside the engine's event";
  });
  engine_.scenario.push_back([&](shell::EngineEvents& events) {
    // A window that is gone opens nothing.
    events.window_closed(1);
    // Both addresses are home, so the closed window is the only reason for the refusal.
    windows.push_back(events.new_window_requested(1, window_request("https://velmor.test/", "https://velmor.test/")).window);
  });
  run();
  EXPECT_EQ(windows, (std::vector<std::optional<shell::WindowId>>{std::nullopt, std::nullopt, std::nullopt,
                                                                   std::nullopt, 2u, std::nullopt}));
  EXPECT_EQ(opener_->opened, std::vector<std::string>{"https://elsewhere.example/pop"});
  EXPECT_EQ(engine_.windows.size(), 2u);
}

TEST_F(EngineCoreTest, AnEngineThatCannotStartIsAnError) {
  make_core();
  engine_.fail_initialize = true;
  // An engine that does not start is returned as run()'s error, in the engine's own words and
  // without the "Failed to setup app" prefix, and no window is created.
  auto ran = core_->run(engine_);
  ASSERT_FALSE(ran.ok());
  EXPECT_EQ(ran.error().message, "no display");
  EXPECT_TRUE(engine_.windows.empty());
}

}  // namespace
}  // namespace velmor
