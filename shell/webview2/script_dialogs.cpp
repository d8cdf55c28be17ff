// Script dialogs on WebView2: ScriptDialogOpening → script_dialog. The
// args' Uri is the requesting document's (a frame's own for a frame). The
// runtime's own dialogs are off, so that every dialog comes to us first.
#include "shell/webview2/script_dialogs.h"

#include <string>

#include "shell/platform/win/text.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/closing.h"
#include "shell/webview2/log.h"
#include "shell/webview2/script_dialog_window.h"

namespace shell::webview2 {
namespace {

policy::ScriptDialogKind policy_kind(ScriptDialogKind kind) {
  switch (kind) {
    case ScriptDialogKind::kConfirm: return policy::ScriptDialogKind::kConfirm;
    case ScriptDialogKind::kPrompt: return policy::ScriptDialogKind::kPrompt;
    case ScriptDialogKind::kBeforeUnload: return policy::ScriptDialogKind::kBeforeUnload;
    case ScriptDialogKind::kAlert: break;
  }
  return policy::ScriptDialogKind::kAlert;
}

// How the dialog was answered, for closing.cpp: a beforeunload dialog not
// accepted means the page stays and its navigation never starts.
void answered(BrowserWindow& window, ScriptDialogKind kind, bool accepted) {
  if (kind == ScriptDialogKind::kBeforeUnload) close_probe_dialog_answered(window, accepted);
}

HRESULT on_script_dialog(BrowserWindow& window, ICoreWebView2ScriptDialogOpeningEventArgs& args) {
  const EngineTarget& target = window.hooks().target;
  CoTaskString uri;
  ScriptDialogKind kind = ScriptDialogKind::kAlert;
  HRESULT hr = args.get_Uri(uri.put());
  if (SUCCEEDED(hr)) hr = args.get_Kind(&kind);
  if (FAILED(hr)) return S_OK;  // unanswered: cancelled
  if (kind == ScriptDialogKind::kBeforeUnload) close_probe_dialog_opened(window);
  const policy::ScriptDialogDecision decision =
      target.events->script_dialog(target.id, policy_kind(kind), win::to_utf8(uri.get()));
  switch (decision.outcome) {
    case policy::ScriptDialogOutcome::kAnswerCancelled:
      answered(window, kind, false);
      return S_OK;  // not accepted: false, null, nothing
    case policy::ScriptDialogOutcome::kLeave:
      answered(window, kind, true);
      return args.Accept();
    case policy::ScriptDialogOutcome::kShow:
      break;
  }
  // Shown after the event, with the event held open meanwhile.
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args.GetDeferral(deferral.put())) || !deferral) {
    answered(window, kind, false);
    return S_OK;
  }
  ScriptDialogContent content;
  content.kind = policy_kind(kind);
  content.title = win::to_utf16(decision.title);
  CoTaskString message;
  CoTaskString default_text;
  log_if_failed(args.get_Message(message.put()), "cannot read a dialog's message");
  if (kind == ScriptDialogKind::kPrompt) log_if_failed(args.get_DefaultText(default_text.put()), "cannot read a prompt's text");
  content.message = message.get();
  content.text = default_text.get();
  if (kind == ScriptDialogKind::kBeforeUnload) {
    // The shell's question (whether the window closes or the page only
    // goes), not the runtime's generic text.
    content.message = win::to_utf16(decision.question);
    content.leave_label = win::to_utf16(decision.leave_label);
    content.stay_label = win::to_utf16(decision.stay_label);
  }
  auto held = ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>::retain(&args);
  // The window outlives the loop's tasks: the engine keeps closed windows
  // until it goes, and drops queued tasks first.
  BrowserWindow* owner = &window;
  const bool queued = target.post([owner, kind, content, held, deferral]() mutable {
    auto answer = show_script_dialog(owner->hwnd(), content);
    if (answer) {
      if (content.kind == policy::ScriptDialogKind::kPrompt) log_if_failed(held->put_ResultText(answer->c_str()), "cannot answer a prompt");
      log_if_failed(held->Accept(), "cannot accept a dialog");
    }
    answered(*owner, kind, answer.has_value());
    log_if_failed(deferral->Complete(), "cannot complete a dialog");
  });
  if (!queued) {
    answered(window, kind, false);
    log_if_failed(deferral->Complete(), "cannot complete a dialog");
  }
  return S_OK;
}

}  // namespace

HRESULT subscribe_script_dialogs(BrowserWindow& window) {
  const EngineTarget& target = window.hooks().target;
  if (target.events == nullptr) return S_OK;
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT hr = window.webview()->get_Settings(settings.put());
  if (SUCCEEDED(hr) && !settings) hr = E_POINTER;
  if (SUCCEEDED(hr)) hr = settings->put_AreDefaultScriptDialogsEnabled(FALSE);
  if (FAILED(hr)) return hr;
  auto dialog = make_handler<ICoreWebView2ScriptDialogOpeningEventHandler>(
      [&window](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
        return args != nullptr ? on_script_dialog(window, *args) : S_OK;
      });
  if (!dialog) return E_OUTOFMEMORY;
  EventRegistrationToken token{};
  return window.webview()->add_ScriptDialogOpening(dialog.get(), &token);
}

}  // namespace shell::webview2
