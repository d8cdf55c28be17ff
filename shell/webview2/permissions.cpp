// Permissions on WebView2: PermissionRequested → permission_requested. The
// args' Uri is the requesting document's (a frame's own for a frame).
#include "shell/webview2/permissions.h"

#include <optional>
#include <string>
#include <utility>

#include "shell/platform/win/text.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/log.h"
#include "shell/webview2/script_dialog_window.h"

namespace shell::webview2 {
namespace {

std::optional<policy::PermissionKind> policy_kind(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::kMicrophone: return policy::PermissionKind::kMicrophone;
    case PermissionKind::kCamera: return policy::PermissionKind::kCamera;
    case PermissionKind::kGeolocation: return policy::PermissionKind::kGeolocation;
    case PermissionKind::kNotifications: return policy::PermissionKind::kNotifications;
    case PermissionKind::kClipboardRead: return policy::PermissionKind::kClipboardRead;
    default: return std::nullopt;
  }
}

PermissionPrompt& permission_prompt() {
  static PermissionPrompt prompt;
  return prompt;
}

// The shell's own question, as the GTK build asks it: modal over the
// window, titled with the window's title; closing it is "no".
bool ask_for_permission(HWND owner, const std::wstring& title, const std::wstring& question) {
  if (const PermissionPrompt& prompt = permission_prompt()) return prompt(owner, question);
  ScriptDialogContent content;
  content.kind = policy::ScriptDialogKind::kConfirm;
  content.title = title;
  content.message = question;
  return show_script_dialog(owner, content).has_value();
}

// kAsk: the answer comes from the user after the event, under its
// deferral, and goes to the shell as well as to the engine.
HRESULT ask_user(BrowserWindow& window, ICoreWebView2PermissionRequestedEventArgs& args, policy::PermissionKind kind,
                 const std::string& question) {
  const EngineTarget& target = window.hooks().target;
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args.GetDeferral(deferral.put())) || !deferral) {
    target.events->permission_answered(target.id, kind, false);
    return args.put_State(PermissionState::kDeny);
  }
  auto held = ComPtr<ICoreWebView2PermissionRequestedEventArgs>::retain(&args);
  // The window outlives the loop's tasks (the engine keeps closed windows
  // until it goes).
  BrowserWindow* owner = &window;
  const bool queued = target.post([owner, held, deferral, kind, text = win::to_utf16(question)] {
    const bool open = !owner->closed();
    const bool allowed = open && ask_for_permission(owner->hwnd(), win::to_utf16(owner->settings().title), text);
    log_if_failed(held->put_State(allowed ? PermissionState::kAllow : PermissionState::kDeny),
                  "cannot answer a permission request");
    const EngineTarget& reported = owner->hooks().target;
    if (open) reported.events->permission_answered(reported.id, kind, allowed);
    log_if_failed(deferral->Complete(), "cannot complete a permission request");
  });
  if (queued) return S_OK;
  log_if_failed(deferral->Complete(), "cannot complete a permission request");
  target.events->permission_answered(target.id, kind, false);
  return args.put_State(PermissionState::kDeny);
}

HRESULT on_permission(BrowserWindow& window, ICoreWebView2PermissionRequestedEventArgs& args) {
  const EngineTarget& target = window.hooks().target;
  CoTaskString uri;
  PermissionKind kind = PermissionKind::kUnknownPermission;
  HRESULT hr = args.get_Uri(uri.put());
  if (SUCCEEDED(hr)) hr = args.get_PermissionKind(&kind);
  // What cannot be read is denied.
  const std::string requester = SUCCEEDED(hr) ? win::to_utf8(uri.get()) : std::string();
  const policy::PermissionKind asked = policy_kind(kind).value_or(policy::PermissionKind::kOther);
  const PermissionDecision decision = target.events->permission_requested(target.id, asked, requester);
  // Whatever the answer, it holds for this request only: the runtime's
  // profile keeps none (it would by default), so the shell's own store is
  // the one place answers are remembered.
  if (auto args3 = ComPtr<ICoreWebView2PermissionRequestedEventArgs>::retain(&args).query<ICoreWebView2PermissionRequestedEventArgs3>()) {
    log_if_failed(args3->put_SavesInProfile(FALSE), "cannot keep a permission answer out of the profile");
  }
  switch (decision.outcome) {
    case policy::PermissionOutcome::kAsk:
      return ask_user(window, args, asked, decision.prompt);
    case policy::PermissionOutcome::kAllow:
      return args.put_State(PermissionState::kAllow);
    case policy::PermissionOutcome::kDeny:
      break;
  }
  return args.put_State(PermissionState::kDeny);
}

}  // namespace

void set_permission_prompt(PermissionPrompt prompt) { permission_prompt() = std::move(prompt); }

HRESULT subscribe_permissions(BrowserWindow& window) {
  const EngineTarget& target = window.hooks().target;
  if (target.events == nullptr) return S_OK;
  auto permission = make_handler<ICoreWebView2PermissionRequestedEventHandler>(
      [&window](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
        return args != nullptr ? on_permission(window, *args) : S_OK;
      });
  if (!permission) return E_OUTOFMEMORY;
  EventRegistrationToken token{};
  return window.webview()->add_PermissionRequested(permission.get(), &token);
}

}  // namespace shell::webview2
