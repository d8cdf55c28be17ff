#pragma once
// Closing on WebView2: asking the page (its beforeunload) before the window
// closes, and a page's window.close(). WM_CLOSE and WM_ENDSESSION reach the
// shell as close requests from the native window (browser_window.cpp).

#include <windows.h>

#include <string_view>

#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

class BrowserWindow;

// The navigation that asks the page whether it may be unloaded.
struct CloseProbe {
  enum class Stage { kNone, kRequested, kStarted };
  Stage stage = Stage::kNone;
  UINT64 navigation = 0;
};

// Destroys the window once its page agreed to be unloaded.
void ask_page_to_close(BrowserWindow& window);

// The close probe's navigation events: true when the event was the probe's,
// which nobody else is to see.
bool close_probe_starting(BrowserWindow& window, std::wstring_view uri, ICoreWebView2NavigationStartingEventArgs& args);
bool close_probe_completed(BrowserWindow& window, ICoreWebView2NavigationCompletedEventArgs* args);

// WindowCloseRequested (window.close()): closes a window a page opened.
HRESULT subscribe_closing(BrowserWindow& window);

}  // namespace shell::webview2
