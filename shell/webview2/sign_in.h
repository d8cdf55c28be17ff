#pragma once
// Sign-in on WebView2: basic authentication, client certificates and
// server certificate errors, each judged by the shell.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace shell::webview2 {

class BrowserWindow;

struct ProxyCredentials {
  std::wstring user_name;
  std::wstring password;
};

// Asks the user to sign in to the proxy `proxy` ("host:port") for window
// `owner`; nullopt when they decline. The system's credential dialog
// unless a test puts its own in place (empty: the dialog again).
using ProxySignInPrompt = std::function<std::optional<ProxyCredentials>(HWND owner, const std::wstring& proxy)>;
void set_proxy_sign_in_prompt(ProxySignInPrompt prompt);

// Nothing is subscribed for a window without an engine to report to.
HRESULT subscribe_sign_in(BrowserWindow& window);

}  // namespace shell::webview2
