#pragma once
// The context menu on WebView2 (ContextMenuRequested, ICoreWebView2_11):
// entries the shell does not keep are removed by their names; a runtime
// that cannot edit its menu shows none.

#include <windows.h>

namespace shell::webview2 {

class BrowserWindow;

HRESULT subscribe_context_menu(BrowserWindow& window);

}  // namespace shell::webview2
