#pragma once
// Downloads on WebView2 (DownloadStarting, ICoreWebView2_4): the shell
// decides; a saved file goes to WebView2's folder under the shell's name.
#include <windows.h>

namespace shell::webview2 {

class BrowserWindow;

// Nothing is subscribed for a window without an engine to report to.
HRESULT subscribe_downloads(BrowserWindow& window);

}  // namespace shell::webview2
