#pragma once
// The browser keys on WebView2: the runtime binds reload, history, find and
// print itself (AreBrowserAcceleratorKeysEnabled stays on); zoom, by keys,
// wheel or pinch, only with the zoom keys setting.

#include <windows.h>

#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

class BrowserWindow;

HRESULT configure_keys(const BrowserWindow& window, ICoreWebView2Settings& settings);

}  // namespace shell::webview2
