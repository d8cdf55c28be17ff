// Script dialogs against the stand-in WebView2 (script_dialogs.cpp).
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialog_answerer.h"
#include "engine_fixture.h"

namespace velmor::wine_test {
namespace {

using ::testing::Contains;

// ---- What pages ask for ---------------------------------------------------------

TEST_F(EngineTest, DefaultScriptDialogsAreOffAndEveryRequestIsSubscribed) {
  open_window();
  EXPECT_EQ(webview().settings.default_script_dialogs, std::optional<BOOL>(FALSE));
  EXPECT_TRUE(webview().permission_requested);
  EXPECT_TRUE(webview().script_dialog);
  EXPECT_TRUE(webview().download_starting);
  EXPECT_TRUE(webview().basic_authentication);
  EXPECT_TRUE(webview().certificate_error);
  EXPECT_TRUE(webview().client_certificate);
}


TEST_F(EngineTest, AForeignFramesDialogIsNeverShown) {
  open_window();
  FakeScriptDialogArgs prompt(L"https://foreign.test/frame", ScriptDialogKind::kPrompt);
  FakeScriptDialogArgs confirm(L"https://foreign.test/frame", ScriptDialogKind::kConfirm);
  FakeScriptDialogArgs leave(L"https://foreign.test/frame", ScriptDialogKind::kBeforeUnload);
  for (auto* args : {&prompt, &confirm, &leave}) {
    ASSERT_HRESULT_SUCCEEDED(webview().script_dialog->Invoke(&webview(), args));
    // No dialog is on its way: none is waited for.
    EXPECT_EQ(args->deferrals, 0);
  }
  EXPECT_EQ(prompt.accepted, 0);   // null
  EXPECT_EQ(confirm.accepted, 0);  // false
  EXPECT_EQ(leave.accepted, 1);    // the page is left
  EXPECT_THAT(events_.requests, Contains("dialog https://foreign.test/frame"));
}

TEST_F(EngineTest, AHomeDocumentsDialogWaitsForOurOwnDialog) {
  open_window();
  FakeScriptDialogArgs alert(L"https://velmor.test/", ScriptDialogKind::kAlert);
  ASSERT_HRESULT_SUCCEEDED(webview().script_dialog->Invoke(&webview(), &alert));
  // A deferral is taken (this stand-in refuses it, so nothing is shown).
  EXPECT_EQ(alert.deferrals, 1);
  EXPECT_EQ(alert.accepted, 0);
}

struct HomeDialogCase {
  ScriptDialogKind kind;
  int button;            // what the user presses
  const wchar_t* typed;  // what the user types into a prompt
  int accepted;          // Accept() calls: 1 for OK, 0 for Cancel
  std::optional<std::wstring> result_text;
  const wchar_t* shown;  // the dialog's text
  // Its OK and Cancel buttons' labels (a message box's own: not checked).
  const wchar_t* ok_label = nullptr;
  const wchar_t* cancel_label = nullptr;
};

class HomeDialogTable : public EngineTest, public ::testing::WithParamInterface<HomeDialogCase> {};

TEST_P(HomeDialogTable, IsShownUnderTheProductsNameAndAnsweredAsTheUserDid) {
  open_window();
  const auto& c = GetParam();
  FakeDeferral deferral;
  FakeScriptDialogArgs args(L"https://velmor.test/account", c.kind);
  args.default_text = L"Ada";
  args.deferral = &deferral;
  ASSERT_HRESULT_SUCCEEDED(webview().script_dialog->Invoke(&webview(), &args));
  // Nothing is shown inside the engine's event: the answer comes later.
  EXPECT_EQ(deferral.completed, 0);

  DialogAnswerer user(c.button, c.typed);
  pump_messages();
  user.finish();
  ASSERT_TRUE(user.seen);
  EXPECT_EQ(user.title, L"Velmor");
  EXPECT_EQ(user.texts, c.shown);
  if (c.kind == ScriptDialogKind::kPrompt) {
    EXPECT_EQ(user.edit_text, L"Ada");
  }
  if (c.ok_label != nullptr) {
    EXPECT_EQ(user.ok_button, c.ok_label);
    EXPECT_EQ(user.cancel_button, c.cancel_label);
  }
  EXPECT_EQ(args.accepted, c.accepted);
  EXPECT_EQ(args.result_text, c.result_text);
  EXPECT_EQ(deferral.completed, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HomeDialogTable,
    ::testing::Values(
        HomeDialogCase{ScriptDialogKind::kAlert, IDOK, L"", 1, std::nullopt, L"Velmor: your session has expired"},
        HomeDialogCase{ScriptDialogKind::kConfirm, IDOK, L"", 1, std::nullopt, L"Velmor: your session has expired"},
        HomeDialogCase{ScriptDialogKind::kConfirm, IDCANCEL, L"", 0, std::nullopt, L"Velmor: your session has expired"},
        HomeDialogCase{ScriptDialogKind::kPrompt, IDOK, L"Grace", 1, std::wstring(L"Grace"),
                       L"Velmor: your session has expired", L"OK", L"Cancel"},
        HomeDialogCase{ScriptDialogKind::kPrompt, IDCANCEL, L"Grace", 0, std::nullopt,
                       L"Velmor: your session has expired", L"OK", L"Cancel"},
        // A reload or a link: the page goes, the window stays.
        HomeDialogCase{ScriptDialogKind::kBeforeUnload, IDOK, L"", 1, std::nullopt,
                       L"Leave this page? Changes you made may not be saved.", L"Leave", L"Stay"},
        HomeDialogCase{ScriptDialogKind::kBeforeUnload, IDCANCEL, L"", 0, std::nullopt,
                       L"Leave this page? Changes you made may not be saved.", L"Leave", L"Stay"}));

}  // namespace
}  // namespace velmor::wine_test
