// Permissions on WebView2: PermissionRequested → permission_requested. The
// args' Uri is the requesting document's (a frame's own for a frame).
#include "shell/webview2/permissions.h"

#include <optional>
#include <string>

#include "shell/platform/win/text.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/log.h"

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

HRESULT on_permission(const EngineTarget& target, ICoreWebView2PermissionRequestedEventArgs& args) {
  CoTaskString uri;
  PermissionKind kind = PermissionKind::kUnknownPermission;
  HRESULT hr = args.get_Uri(uri.put());
  if (SUCCEEDED(hr)) hr = args.get_PermissionKind(&kind);
  // What cannot be read is denied.
  const std::string requester = SUCCEEDED(hr) ? win::to_utf8(uri.get()) : std::string();
  const PermissionDecision decision = target.events->permission_requested(
      target.id, policy_kind(kind).value_or(policy::PermissionKind::kOther), requester);
  // Whatever the answer, it holds for this request only: the runtime's
  // profile keeps none (it would by default), so the shell's own store is
  // the one place answers are remembered.
  if (auto args3 = ComPtr<ICoreWebView2PermissionRequestedEventArgs>::retain(&args).query<ICoreWebView2PermissionRequestedEventArgs3>()) {
    log_if_failed(args3->put_SavesInProfile(FALSE), "cannot keep a permission answer out of the profile");
  }
  switch (decision.outcome) {
    case policy::PermissionOutcome::kAsk:
      return S_OK;  // WebView2's own prompt, answering this request only
    case policy::PermissionOutcome::kAllow:
      return args.put_State(PermissionState::kAllow);
    case policy::PermissionOutcome::kDeny:
      break;
  }
  return args.put_State(PermissionState::kDeny);
}

}  // namespace

HRESULT subscribe_permissions(BrowserWindow& window) {
  const EngineTarget& target = window.hooks().target;
  if (target.events == nullptr) return S_OK;
  auto permission = make_handler<ICoreWebView2PermissionRequestedEventHandler>(
      [&target](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
        return args != nullptr ? on_permission(target, *args) : S_OK;
      });
  if (!permission) return E_OUTOFMEMORY;
  EventRegistrationToken token{};
  return window.webview()->add_PermissionRequested(permission.get(), &token);
}

}  // namespace shell::webview2
