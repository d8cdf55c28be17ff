#pragma once
// Permissions on WebView2 (PermissionRequested): the args' Uri is the
// requesting document's (a frame's own for a frame), judged by the shell.
#include <windows.h>

namespace shell::webview2 {

class BrowserWindow;

// Nothing is subscribed for a window without an engine to report to.
HRESULT subscribe_permissions(BrowserWindow& window);

}  // namespace shell::webview2
