// Closing under Wine: close requests, asking the page by navigating it
// away, closing without asking.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialog_answerer.h"
#include "engine_fixture.h"

namespace velmor::wine_test {
namespace {

using ::testing::ElementsAre;

// ---- Closing: the page is asked by navigating it away ----------------------------------

constexpr wchar_t kProbe[] = L"about:blank";

TEST_F(EngineTest, TheRuntimesBrowserKeysStayOnAndTheLeaveQuestionIsAsked) {
  // WebView2 binds reload, history, find and print itself: nothing of ours
  // may turn them off. The "leave?" question a page's beforeunload asks for
  // is ours to show (the engine's default dialogs are off), so the script
  // dialog event must be subscribed.
  open_window();
  EXPECT_NE(webview().settings.browser_accelerator_keys, std::optional<BOOL>(FALSE));
  EXPECT_TRUE(webview().script_dialog);
  EXPECT_EQ(webview().settings.zoom_control, std::optional<BOOL>(FALSE));
}

TEST_F(EngineTest, CloseRequestsGoToTheShellAndTheWindowStaysUntilItAnswers) {
  open_window();
  SendMessageW(hwnd(), WM_CLOSE, 0, 0);
  SendMessageW(hwnd(), WM_ENDSESSION, FALSE, 0);  // the session goes on
  SendMessageW(hwnd(), WM_ENDSESSION, TRUE, 0);
  pump_messages();
  EXPECT_THAT(events_.close_requests,
              ElementsAre(shell::policy::CloseCause::kUser, shell::policy::CloseCause::kSessionEnding));
  EXPECT_NE(hwnd(), nullptr);
  EXPECT_TRUE(events_.closed.empty());
  EXPECT_FALSE(controller().closed);
}

TEST_F(EngineTest, AskingThePageClosesOnlyOnceItLetItselfBeUnloaded) {
  open_window();
  webview().load(L"https://velmor.test/start");
  const auto navigations = events_.navigations.size();
  const auto loads = events_.loads.size();

  engine_->ask_page_to_close(1);
  EXPECT_EQ(webview().calls.back(), std::wstring(L"navigate:") + kProbe);
  // The user stays: the runtime ends the probe unsuccessfully.
  auto probe = webview().start({kProbe});
  EXPECT_FALSE(probe.cancelled);
  webview().complete(probe.id, false, kStatusOperationCanceled);
  pump_messages();
  EXPECT_NE(hwnd(), nullptr);
  EXPECT_TRUE(events_.closed.empty());

  // Asked again, the page lets itself be unloaded: the window closes.
  engine_->ask_page_to_close(1);
  probe = webview().start({kProbe});
  EXPECT_FALSE(probe.cancelled);
  webview().commit(probe.id, kProbe);
  webview().complete(probe.id, true);
  pump_messages();
  EXPECT_EQ(hwnd(), nullptr);
  EXPECT_THAT(events_.closed, ElementsAre(1u));
  EXPECT_TRUE(controller().closed);
  // The probe was the shell's own: no navigation check, no page-load notice.
  EXPECT_EQ(events_.navigations.size(), navigations);
  EXPECT_EQ(events_.loads.size(), loads);
  EXPECT_TRUE(events_.failures.empty());
}

TEST_F(EngineTest, AProbeOvertakenByAnotherNavigationClosesNothing) {
  open_window();
  engine_->ask_page_to_close(1);
  // The page navigates somewhere itself meanwhile: checked as usual.
  webview().load(L"https://velmor.test/next");
  // A later blank navigation of the page's own is checked too (and refused
  // here), and closes nothing.
  const auto own = webview().start({kProbe});
  EXPECT_TRUE(own.cancelled);
  webview().complete(own.id, false, kStatusOperationCanceled);
  pump_messages();
  EXPECT_NE(hwnd(), nullptr);
  EXPECT_TRUE(events_.closed.empty());
  ASSERT_GE(events_.navigations.size(), 2u);
  EXPECT_EQ(events_.navigations[events_.navigations.size() - 2].url, "https://velmor.test/next");
  EXPECT_EQ(events_.navigations.back().url, "about:blank");
}

// The page's "leave?" dialog answered by the user: Leave lets the probe's
// navigation run and the window closes; Stay means the probe never starts,
// and no later about:blank navigation (the shell's own page after a lost
// network, a page setting location = 'about:blank') may close the window.
// The question is the shell's for a closing window ("Close Velmor?", Close
// or Stay), and the shell hears when the page stays, so that its next
// question (a reload, a link) is about leaving the page again.
struct LeaveAnswer {
  int button;
  bool closes;
};

class LeaveQuestion : public EngineTest, public ::testing::WithParamInterface<LeaveAnswer> {};

TEST_P(LeaveQuestion, OnlyLeavingClosesAndStayingDisarmsTheProbe) {
  open_window();
  webview().load(L"https://velmor.test/start");
  events_.window_closing = true;  // the shell asks because the window closes
  engine_->ask_page_to_close(1);
  FakeDeferral deferral;
  FakeScriptDialogArgs leave(L"https://velmor.test/start", ScriptDialogKind::kBeforeUnload);
  leave.deferral = &deferral;
  ASSERT_HRESULT_SUCCEEDED(webview().script_dialog->Invoke(&webview(), &leave));
  DialogAnswerer user(GetParam().button);
  pump_messages();
  user.finish();
  ASSERT_TRUE(user.seen);
  EXPECT_EQ(user.title, L"Velmor");
  EXPECT_EQ(user.texts, L"Close Velmor? Changes you made may not be saved.");
  EXPECT_EQ(user.ok_button, L"Close");
  EXPECT_EQ(user.cancel_button, L"Stay");
  EXPECT_EQ(navigate_after_beforeunload(webview(), leave, deferral, kProbe), GetParam().closes);
  pump_messages();
  EXPECT_EQ(hwnd() == nullptr, GetParam().closes);
  if (GetParam().closes) {
    EXPECT_TRUE(events_.page_answers.empty());
    return;
  }
  EXPECT_THAT(events_.page_answers, ElementsAre(false));

  engine_->load(1, "shell://localhost/sent-away");
  webview().navigate_through({kProbe});
  webview().load(L"https://velmor.test/again");
  // The shell lets the page go blank; the probe must not take that for its own.
  events_.allowed = [](std::string_view url) { return url == "about:blank" || url.starts_with("https://velmor.test/"); };
  webview().navigate_through({kProbe});
  pump_messages();
  EXPECT_NE(hwnd(), nullptr);
  EXPECT_TRUE(events_.closed.empty());
  EXPECT_EQ(events_.loads.back().source, "about:blank");
}

INSTANTIATE_TEST_SUITE_P(Answers, LeaveQuestion,
                         ::testing::Values(LeaveAnswer{IDOK, true}, LeaveAnswer{IDCANCEL, false}));

TEST_F(EngineTest, ClosingWithoutAskingOrWithoutAViewDestroysAtOnce) {
  open_window();
  const auto calls = webview().calls.size();
  engine_->close_window(1);
  EXPECT_EQ(hwnd(), nullptr);
  EXPECT_THAT(events_.closed, ElementsAre(1u));
  EXPECT_EQ(webview().calls.size(), calls);  // the page was not asked

  // A view still being made has no page to ask.
  RecordingEvents events;
  auto source = std::make_unique<FakeSource>();
  source->defer = true;
  WebView2Engine engine(std::move(source));
  ASSERT_TRUE(engine.initialize(events));
  ASSERT_TRUE(engine.create_window(request()));
  engine.ask_page_to_close(1);
  EXPECT_EQ(engine.native_window(1), nullptr);
  EXPECT_THAT(events.closed, ElementsAre(1u));
}

}  // namespace
}  // namespace velmor::wine_test
