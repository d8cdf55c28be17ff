// Sign-in on WebView2 → authentication_requested / certificate_failed.
// Who asks: for basic authentication the args' Uri is the protected
// resource, so the asking server; for a client certificate the asking
// server's host and port. Certificate errors are always cancelled and the
// core shows its page.
#include "shell/webview2/sign_in.h"

#include <string>

#include "shell/platform/win/text.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/log.h"

namespace shell::webview2 {
namespace {

// ServerCertificateErrorDetected "will raise for all web resources"
// (reference): only the top-level document's error (the address its
// navigation asked for) is the page's, and shows the shell's certificate
// page; a sub-resource's is cancelled without a word (the page goes on
// without it).
HRESULT on_certificate_error(BrowserWindow& window, ICoreWebView2ServerCertificateErrorDetectedEventArgs& args) {
  static_assert(policy::decide_certificate_error() == policy::CertificateErrorOutcome::kRefuse);
  CoTaskString uri;
  const HRESULT read = args.get_RequestUri(uri.put());
  log_if_failed(read, "cannot read the address of a certificate error");
  const HRESULT hr = args.put_Action(ServerCertificateErrorAction::kCancel);
  const std::string address = win::to_utf8(uri.get());
  if (SUCCEEDED(read) && !address.empty() && address == window.navigation().top_level_uri) {
    const EngineTarget& target = window.hooks().target;
    target.events->certificate_failed(target.id, address);
  }
  return hr;
}

HRESULT on_basic_authentication(const EngineTarget& target, ICoreWebView2BasicAuthenticationRequestedEventArgs& args) {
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

HRESULT on_client_certificate(const EngineTarget& target, ICoreWebView2ClientCertificateRequestedEventArgs& args) {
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

}  // namespace

HRESULT subscribe_sign_in(BrowserWindow& window) {
  const EngineTarget& target = window.hooks().target;
  if (target.events == nullptr) return S_OK;
  EventRegistrationToken token{};
  auto view = ComPtr<ICoreWebView2>::retain(window.webview());
  if (auto view5 = view.query<ICoreWebView2_5>()) {
    auto certificate = make_handler<ICoreWebView2ClientCertificateRequestedEventHandler>(
        [&target](ICoreWebView2*, ICoreWebView2ClientCertificateRequestedEventArgs* args) {
          return args != nullptr ? on_client_certificate(target, *args) : S_OK;
        });
    if (!certificate) return E_OUTOFMEMORY;
    // A runtime refusing our handler leaves its own certificate picker,
    // which asks the user, rather than no window at all.
    log_if_failed(view5->add_ClientCertificateRequested(certificate.get(), &token),
                  "cannot decide who may ask for a client certificate");
  }
  if (auto view10 = view.query<ICoreWebView2_10>()) {
    auto authentication = make_handler<ICoreWebView2BasicAuthenticationRequestedEventHandler>(
        [&target](ICoreWebView2*, ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
          return args != nullptr ? on_basic_authentication(target, *args) : S_OK;
        });
    if (!authentication) return E_OUTOFMEMORY;
    if (const HRESULT hr = view10->add_BasicAuthenticationRequested(authentication.get(), &token); FAILED(hr)) {
      return hr;
    }
  }
  if (auto view14 = view.query<ICoreWebView2_14>()) {
    auto certificate = make_handler<ICoreWebView2ServerCertificateErrorDetectedEventHandler>(
        [&window](ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
          return args != nullptr ? on_certificate_error(window, *args) : S_OK;
        });
    if (!certificate) return E_OUTOFMEMORY;
    return view14->add_ServerCertificateErrorDetected(certificate.get(), &token);
  }
  return S_OK;
}

}  // namespace shell::webview2
