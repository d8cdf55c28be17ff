// Page requests on WebView2. Who asked:
// - permissions and script dialogs: the args' Uri is the requesting
//   document's (a frame's own for a frame);
// - basic authentication: the args' Uri is the protected resource, so the
//   asking server; a client certificate: the asking server's host and port;
// - downloads: WebView2 names no document for them. A download counts as
//   the home site's only when what is downloaded is the home site's own
//   (https on a home host, or a blob: it made): a foreign document can at
//   most start a download of a home-site file, never of its own bytes.
// Certificate errors are always cancelled and the core shows its page.

#include "shell/webview2/page_grants.h"

#include <cstdio>
#include <string>
#include <vector>

#include "shell/platform/win/text.h"
#include "shell/webview2/page_requests_api.h"
#include "shell/webview2/script_dialog_window.h"

namespace shell::webview2 {
namespace {

void log_if_failed(HRESULT hr, const char* what) {
  if (FAILED(hr)) std::fprintf(stderr, "webview2: %s\n", win::hresult_text(what, hr).c_str());
}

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

HRESULT on_permission(const PageGrantTarget& target, ICoreWebView2PermissionRequestedEventArgs& args) {
  CoTaskString uri;
  PermissionKind kind = PermissionKind::kUnknownPermission;
  HRESULT hr = args.get_Uri(uri.put());
  if (SUCCEEDED(hr)) hr = args.get_PermissionKind(&kind);
  // What cannot be read is denied.
  const std::string requester = SUCCEEDED(hr) ? win::to_utf8(uri.get()) : std::string();
  const PermissionDecision decision = target.events->permission_requested(
      target.id, policy_kind(kind).value_or(policy::PermissionKind::kOther), requester);
  switch (decision.outcome) {
    case policy::PermissionOutcome::kAsk:
      return S_OK;  // WebView2's own prompt, which remembers the answer in the profile
    case policy::PermissionOutcome::kAllow:
      return args.put_State(PermissionState::kAllow);
    case policy::PermissionOutcome::kDeny:
      break;
  }
  // Denied for this request only: nothing is kept in the profile for it.
  if (auto args3 = ComPtr<ICoreWebView2PermissionRequestedEventArgs>::retain(&args).query<ICoreWebView2PermissionRequestedEventArgs3>()) {
    log_if_failed(args3->put_SavesInProfile(FALSE), "cannot keep a denial out of the profile");
  }
  return args.put_State(PermissionState::kDeny);
}

std::wstring folder_of(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring name_of(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

HRESULT on_download(const PageGrantTarget& target, ICoreWebView2DownloadStartingEventArgs& args) {
  ComPtr<ICoreWebView2DownloadOperation> operation;
  CoTaskString uri;
  CoTaskString default_path;
  HRESULT hr = args.get_DownloadOperation(operation.put());
  if (SUCCEEDED(hr) && !operation) hr = E_POINTER;
  if (SUCCEEDED(hr)) hr = operation->get_Uri(uri.put());
  if (SUCCEEDED(hr)) hr = args.get_ResultFilePath(default_path.put());
  if (FAILED(hr)) return args.put_Cancel(TRUE);
  const std::string address = win::to_utf8(uri.get());
  const std::string suggested = win::to_utf8(name_of(default_path.get()));
  const DownloadStart start{address, address, suggested};
  const policy::DownloadDecision decision = target.events->download_starting(target.id, start);
  if (decision.outcome != policy::DownloadOutcome::kSave) return args.put_Cancel(TRUE);
  // WebView2's folder and its download UI; our name, never over a file.
  const std::wstring folder = folder_of(default_path.get());
  for (unsigned n = 0; n < 1000; ++n) {
    const std::wstring path = folder + win::to_utf16(policy::numbered_file_name(decision.file_name, n));
    // A folder that is not there yet is made by WebView2.
    const bool free = GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
                      (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND);
    if (free) {
      return args.put_ResultFilePath(path.c_str());
    }
  }
  return args.put_Cancel(TRUE);
}

HRESULT on_certificate_error(const PageGrantTarget& target, ICoreWebView2ServerCertificateErrorDetectedEventArgs& args) {
  static_assert(policy::decide_certificate_error() == policy::CertificateErrorOutcome::kRefuse);
  CoTaskString uri;
  log_if_failed(args.get_RequestUri(uri.put()), "cannot read the address of a certificate error");
  const HRESULT hr = args.put_Action(ServerCertificateErrorAction::kCancel);
  target.events->certificate_failed(target.id, win::to_utf8(uri.get()));
  return hr;
}

HRESULT on_basic_authentication(const PageGrantTarget& target, ICoreWebView2BasicAuthenticationRequestedEventArgs& args) {
  CoTaskString uri;
  const HRESULT hr = args.get_Uri(uri.put());
  const std::string server = SUCCEEDED(hr) ? win::to_utf8(uri.get()) : std::string();
  if (target.events->authentication_requested(target.id, policy::AuthenticationKind::kHttp, server) ==
      policy::AuthenticationOutcome::kEnginePrompt) {
    return S_OK;
  }
  return args.put_Cancel(TRUE);
}

// The asking server as an origin the home rule can judge.
std::string server_origin(const std::wstring& host, int port) {
  std::string origin = "https://" + win::to_utf8(host);
  if (port != 443 && port > 0) origin += ":" + std::to_string(port);
  return origin + "/";
}

HRESULT on_client_certificate(const PageGrantTarget& target, ICoreWebView2ClientCertificateRequestedEventArgs& args) {
  CoTaskString host;
  int port = 0;
  BOOL is_proxy = FALSE;
  HRESULT hr = args.get_Host(host.put());
  if (SUCCEEDED(hr)) hr = args.get_Port(&port);
  if (SUCCEEDED(hr)) hr = args.get_IsProxy(&is_proxy);
  // A server that cannot be named is nobody's: no certificate goes to it.
  if (FAILED(hr) || *host.get() == L'\0') return args.put_Cancel(TRUE);
  const auto kind = is_proxy ? policy::AuthenticationKind::kProxy : policy::AuthenticationKind::kClientCertificate;
  if (target.events->authentication_requested(target.id, kind, server_origin(host.get(), port)) ==
      policy::AuthenticationOutcome::kEnginePrompt) {
    return S_OK;  // WebView2's own certificate picker
  }
  return args.put_Cancel(TRUE);
}

policy::ScriptDialogKind policy_kind(ScriptDialogKind kind) {
  switch (kind) {
    case ScriptDialogKind::kConfirm: return policy::ScriptDialogKind::kConfirm;
    case ScriptDialogKind::kPrompt: return policy::ScriptDialogKind::kPrompt;
    case ScriptDialogKind::kBeforeUnload: return policy::ScriptDialogKind::kBeforeUnload;
    case ScriptDialogKind::kAlert: break;
  }
  return policy::ScriptDialogKind::kAlert;
}

HRESULT on_script_dialog(const PageGrantTarget& target, HWND window, ICoreWebView2ScriptDialogOpeningEventArgs& args) {
  CoTaskString uri;
  ScriptDialogKind kind = ScriptDialogKind::kAlert;
  HRESULT hr = args.get_Uri(uri.put());
  if (SUCCEEDED(hr)) hr = args.get_Kind(&kind);
  if (FAILED(hr)) return S_OK;  // unanswered: cancelled
  const policy::ScriptDialogDecision decision =
      target.events->script_dialog(target.id, policy_kind(kind), win::to_utf8(uri.get()));
  switch (decision.outcome) {
    case policy::ScriptDialogOutcome::kAnswerCancelled:
      return S_OK;  // not accepted: false, null, nothing
    case policy::ScriptDialogOutcome::kLeave:
      return args.Accept();
    case policy::ScriptDialogOutcome::kShow:
      break;
  }
  // Shown after the event, with the event held open meanwhile.
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args.GetDeferral(deferral.put())) || !deferral) return S_OK;
  ScriptDialogContent content;
  content.kind = policy_kind(kind);
  content.title = win::to_utf16(decision.title);
  CoTaskString message;
  CoTaskString default_text;
  log_if_failed(args.get_Message(message.put()), "cannot read a dialog's message");
  if (kind == ScriptDialogKind::kPrompt) log_if_failed(args.get_DefaultText(default_text.put()), "cannot read a prompt's text");
  content.message = message.get();
  content.text = default_text.get();
  auto held = ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>::retain(&args);
  const bool queued = target.post([window, content, held, deferral]() mutable {
    if (auto answer = show_script_dialog(window, content)) {
      if (content.kind == policy::ScriptDialogKind::kPrompt) log_if_failed(held->put_ResultText(answer->c_str()), "cannot answer a prompt");
      log_if_failed(held->Accept(), "cannot accept a dialog");
    }
    log_if_failed(deferral->Complete(), "cannot complete a dialog");
  });
  if (!queued) log_if_failed(deferral->Complete(), "cannot complete a dialog");
  return S_OK;
}

}  // namespace

HRESULT subscribe_page_grants(ICoreWebView2& view, HWND window, const PageGrantTarget& target) {
  if (target.events == nullptr) return S_OK;
  // The target lives in the handlers; the view dies with the window.
  EventRegistrationToken token{};
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT hr = view.get_Settings(settings.put());
  if (SUCCEEDED(hr) && !settings) hr = E_POINTER;
  // Off, so that every dialog comes to us first.
  if (SUCCEEDED(hr)) hr = settings->put_AreDefaultScriptDialogsEnabled(FALSE);
  if (FAILED(hr)) return hr;

  auto permission = make_handler<ICoreWebView2PermissionRequestedEventHandler>(
      [target](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
        return args != nullptr ? on_permission(target, *args) : S_OK;
      });
  auto dialog = make_handler<ICoreWebView2ScriptDialogOpeningEventHandler>(
      [target, window](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
        return args != nullptr ? on_script_dialog(target, window, *args) : S_OK;
      });
  if (!permission || !dialog) return E_OUTOFMEMORY;
  hr = view.add_PermissionRequested(permission.get(), &token);
  if (SUCCEEDED(hr)) hr = view.add_ScriptDialogOpening(dialog.get(), &token);
  if (FAILED(hr)) return hr;

  auto base = ComPtr<ICoreWebView2>::retain(&view);
  if (auto view4 = base.query<ICoreWebView2_4>()) {
    auto download = make_handler<ICoreWebView2DownloadStartingEventHandler>(
        [target](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
          return args != nullptr ? on_download(target, *args) : S_OK;
        });
    if (!download) return E_OUTOFMEMORY;
    if (hr = view4->add_DownloadStarting(download.get(), &token); FAILED(hr)) return hr;
  }
  if (auto view5 = base.query<ICoreWebView2_5>()) {
    auto certificate = make_handler<ICoreWebView2ClientCertificateRequestedEventHandler>(
        [target](ICoreWebView2*, ICoreWebView2ClientCertificateRequestedEventArgs* args) {
          return args != nullptr ? on_client_certificate(target, *args) : S_OK;
        });
    if (!certificate) return E_OUTOFMEMORY;
    // Declared from the reference alone: a runtime refusing our handler
    // leaves its own certificate picker, which asks the user, rather than
    // no window at all.
    log_if_failed(view5->add_ClientCertificateRequested(certificate.get(), &token),
                  "cannot decide who may ask for a client certificate");
  }
  if (auto view10 = base.query<ICoreWebView2_10>()) {
    auto authentication = make_handler<ICoreWebView2BasicAuthenticationRequestedEventHandler>(
        [target](ICoreWebView2*, ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
          return args != nullptr ? on_basic_authentication(target, *args) : S_OK;
        });
    if (!authentication) return E_OUTOFMEMORY;
    if (hr = view10->add_BasicAuthenticationRequested(authentication.get(), &token); FAILED(hr)) return hr;
  }
  if (auto view14 = base.query<ICoreWebView2_14>()) {
    auto certificate = make_handler<ICoreWebView2ServerCertificateErrorDetectedEventHandler>(
        [target](ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
          return args != nullptr ? on_certificate_error(target, *args) : S_OK;
        });
    if (!certificate) return E_OUTOFMEMORY;
    if (hr = view14->add_ServerCertificateErrorDetected(certificate.get(), &token); FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace shell::webview2
