#pragma once
// Sign-in on WebView2: basic authentication, client certificates and
// server certificate errors, each judged by the shell.
#include <windows.h>

namespace shell::webview2 {

class BrowserWindow;

// Nothing is subscribed for a window without an engine to report to.
HRESULT subscribe_sign_in(BrowserWindow& window);

}  // namespace shell::webview2
