// Sign-in on WebView2 → authentication_requested / certificate_failed.
// Who asks: for basic authentication the args' Uri is the protected
// resource, so the asking server, or the proxy's own address when the
// browser's proxy asks (proxy.h tells them apart); for a client certificate the asking
// server's host and port. Certificate errors are always cancelled and the
// core shows its page.
#include "shell/webview2/sign_in.h"

#include <wincred.h>

#include <string>
#include <utility>

#include "shell/platform/win/text.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/log.h"
#include "shell/webview2/proxy.h"
#include "shell/webview2/runtime.h"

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

ProxySignInPrompt& proxy_prompt() {
  static ProxySignInPrompt prompt;
  return prompt;
}

// The system's credential dialog, named for the proxy; nothing is saved.
std::optional<ProxyCredentials> ask_for_proxy_credentials(HWND owner, const std::wstring& proxy) {
  if (const ProxySignInPrompt& prompt = proxy_prompt()) return prompt(owner, proxy);
  const std::wstring message = L"The proxy server " + proxy +
                               L" asks for a user name and password before Velmor can reach the network. "
                               L"Sign in only if this is your network's proxy.";
  const std::wstring caption = L"Velmor \u2014 sign in to the proxy " + proxy;
  CREDUI_INFOW info{};
  info.cbSize = sizeof info;
  info.hwndParent = owner;
  info.pszMessageText = message.c_str();
  info.pszCaptionText = caption.c_str();
  std::wstring user(CREDUI_MAX_USERNAME_LENGTH + 1, L'\0');
  std::wstring password(CREDUI_MAX_PASSWORD_LENGTH + 1, L'\0');
  BOOL save = FALSE;
  const DWORD result = CredUIPromptForCredentialsW(
      &info, proxy.c_str(), nullptr, 0, user.data(), static_cast<ULONG>(user.size()), password.data(),
      static_cast<ULONG>(password.size()), &save,
      CREDUI_FLAGS_GENERIC_CREDENTIALS | CREDUI_FLAGS_DO_NOT_PERSIST | CREDUI_FLAGS_ALWAYS_SHOW_UI);
  std::optional<ProxyCredentials> answer;
  if (result == NO_ERROR) {
    answer = ProxyCredentials{user.c_str(), password.c_str()};
  } else if (result != ERROR_CANCELLED) {
    log_failure(win::win32_error_text("cannot ask for the proxy's sign-in", result));
  }
  SecureZeroMemory(password.data(), password.size() * sizeof(wchar_t));
  return answer;
}

// The proxy's challenge: the user answers in our own prompt, which names
// the proxy, after the event and under its deferral; declining cancels.
HRESULT answer_proxy_challenge(BrowserWindow& window, ICoreWebView2BasicAuthenticationRequestedEventArgs& args,
                               const ProxyServer& proxy) {
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args.GetDeferral(deferral.put())) || !deferral) return args.put_Cancel(TRUE);
  auto held = ComPtr<ICoreWebView2BasicAuthenticationRequestedEventArgs>::retain(&args);
  const bool ipv6 = proxy.host.find(L':') != std::wstring::npos;
  const std::wstring name = (ipv6 ? L"[" + proxy.host + L"]" : proxy.host) + L":" + std::to_wstring(proxy.port);
  // The window outlives the loop's tasks (the engine keeps closed windows
  // until it goes).
  BrowserWindow* owner = &window;
  const bool queued = window.hooks().target.post([owner, held, deferral, name] {
    auto answer = owner->closed() ? std::nullopt : ask_for_proxy_credentials(owner->hwnd(), name);
    ComPtr<ICoreWebView2BasicAuthenticationResponse> response;
    const bool answered = answer && SUCCEEDED(held->get_Response(response.put())) && response &&
                          SUCCEEDED(response->put_UserName(answer->user_name.c_str())) &&
                          SUCCEEDED(response->put_Password(answer->password.c_str()));
    if (answer) SecureZeroMemory(answer->password.data(), answer->password.size() * sizeof(wchar_t));
    if (!answered) log_if_failed(held->put_Cancel(TRUE), "cannot refuse the proxy's sign-in");
    log_if_failed(deferral->Complete(), "cannot complete the proxy's sign-in");
  });
  if (!queued) {
    log_if_failed(args.put_Cancel(TRUE), "cannot refuse the proxy's sign-in");
    log_if_failed(deferral->Complete(), "cannot complete the proxy's sign-in");
  }
  return S_OK;
}

HRESULT on_basic_authentication(BrowserWindow& window, ICoreWebView2BasicAuthenticationRequestedEventArgs& args) {
  const EngineTarget& target = window.hooks().target;
  CoTaskString uri;
  const HRESULT hr = args.get_Uri(uri.put());
  const std::string server = SUCCEEDED(hr) ? win::to_utf8(uri.get()) : std::string();
  // The event does not say whether the proxy asks: a challenge from exactly
  // the host and port the browser uses as its proxy is the proxy's (a
  // server there is that proxy). Any other server is judged as before.
  if (SUCCEEDED(hr) && uri.get() != nullptr) {
    const auto overrides = read_runtime_overrides(default_runtime_search().policies);
    const auto& arguments = overrides.additional_browser_arguments;
    const auto proxy =
        asking_proxy(uri.get(), proxies_in_use(arguments ? std::optional<std::wstring>(arguments->value) : std::nullopt));
    if (proxy) {
      if (target.events->authentication_requested(target.id, policy::AuthenticationKind::kProxy, server) ==
          policy::AuthenticationOutcome::kEnginePrompt) {
        return answer_proxy_challenge(window, args, *proxy);
      }
      return args.put_Cancel(TRUE);
    }
  }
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

void set_proxy_sign_in_prompt(ProxySignInPrompt prompt) { proxy_prompt() = std::move(prompt); }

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
        [&window](ICoreWebView2*, ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
          return args != nullptr ? on_basic_authentication(window, *args) : S_OK;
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
