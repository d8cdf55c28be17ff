// Permissions against the stand-in WebView2 (permissions.cpp).
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "shell/webview2/permissions.h"

namespace velmor::wine_test {
namespace {

using ::testing::ElementsAre;

struct PermissionCase {
  const wchar_t* uri;
  PermissionKind kind;
  PermissionState state;              // what the backend answered
  std::optional<BOOL> saves_in_profile;
};

// The shell's question answered by the test, never by a dialog on screen.
class AnsweringEvents : public EngineTest {
 protected:
  AnsweringEvents() {
    shell::webview2::set_permission_prompt([](HWND, const std::wstring&) { return false; });
  }
  ~AnsweringEvents() override { shell::webview2::set_permission_prompt(nullptr); }
};

class PermissionTable : public AnsweringEvents, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(PermissionTable, ForeignRequestsAreDeniedAndNoAnswerIsKeptInTheProfile) {
  open_window();
  const auto& c = GetParam();
  FakePermissionArgs args(c.uri, c.kind);
  ASSERT_HRESULT_SUCCEEDED(webview().permission_requested->Invoke(&webview(), &args));
  EXPECT_EQ(args.state, c.state);
  EXPECT_EQ(args.saves_in_profile, c.saves_in_profile);
  EXPECT_THAT(events_.requests, ElementsAre("permission " + shell::win::to_utf8(c.uri)));
  // A question left to the user is answered (here: no) before the
  // request's stand-in goes.
  pump_messages();
  EXPECT_EQ(args.deferral.completed, args.deferrals);
  if (args.deferrals > 0) {
    EXPECT_EQ(args.state, PermissionState::kDeny);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PermissionTable,
    ::testing::Values(
        // The home site: the shell's own question after the event (state
        // left alone meanwhile), whose answer the profile does not keep.
        PermissionCase{L"https://velmor.test/", PermissionKind::kNotifications, PermissionState::kDefault, FALSE},
        PermissionCase{L"https://velmor.test/app", PermissionKind::kCamera, PermissionState::kDefault, FALSE},
        PermissionCase{L"https://velmor.test/", PermissionKind::kOtherSensors, PermissionState::kDeny, FALSE},
        PermissionCase{L"https://foreign.test/", PermissionKind::kNotifications, PermissionState::kDeny, FALSE},
        PermissionCase{L"https://foreign.test/", PermissionKind::kGeolocation, PermissionState::kDeny, FALSE},
        PermissionCase{L"https://foreign.test/", PermissionKind::kMicrophone, PermissionState::kDeny, FALSE},
        PermissionCase{L"http://velmor.test/", PermissionKind::kClipboardRead, PermissionState::kDeny, FALSE}));

// A request the shell leaves to the user: the ICoreWebView2 reference for
// PermissionRequested — "the app can ... show its own UI" by taking a
// deferral and setting State before completing it. Our question is asked
// after the event, its answer goes to the engine and to the shell
// (permission_answered), and the runtime's own prompt is never left to it.

TEST_F(AnsweringEvents, TheShellsOwnQuestionAnswersTheRequestAndTheShellHearsIt) {
  std::vector<std::wstring> questions;
  bool allow = true;
  shell::webview2::set_permission_prompt([&](HWND owner, const std::wstring& question) {
    EXPECT_EQ(owner, hwnd());
    questions.push_back(question);
    return allow;
  });
  open_window();
  for (const bool answer : {true, false}) {
    allow = answer;
    FakePermissionArgs args(L"https://velmor.test/app", PermissionKind::kCamera);
    ASSERT_HRESULT_SUCCEEDED(webview().permission_requested->Invoke(&webview(), &args));
    EXPECT_EQ(args.state, PermissionState::kDefault) << "answered inside the engine's event";
    EXPECT_EQ(args.deferrals, 1);
    EXPECT_EQ(args.deferral.completed, 0);
    pump_messages();
    EXPECT_EQ(args.state, answer ? PermissionState::kAllow : PermissionState::kDeny);
    EXPECT_EQ(args.deferral.completed, 1);
  }
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0], L"velmor.test wants to");
  EXPECT_EQ(events_.answers, (std::vector<std::pair<shell::policy::PermissionKind, bool>>{
                                 {shell::policy::PermissionKind::kCamera, true},
                                 {shell::policy::PermissionKind::kCamera, false}}));
}

}  // namespace
}  // namespace velmor::wine_test
