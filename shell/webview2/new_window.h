#pragma once
// A page asking for a new window (NewWindowRequested) on WebView2: always
// handled, so that WebView2 never opens a window of its own; the request is
// the shell's to decide, and a window of ours answers it with its view.

#include <windows.h>

#include "shell/webview2/com.h"
#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

class BrowserWindow;

// The request a page-opened window answers, held until its view is ready.
struct NewWindowAnswer {
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs> args;
  ComPtr<ICoreWebView2Deferral> deferral;
  // Made for a page's request: window.close() may close it.
  bool opened_by_page = false;
};

HRESULT subscribe_new_window(BrowserWindow& window);

// Makes `window`'s view the answer to a page's new-window request (before
// its create_view): the engine waits, under the request's deferral, until
// the view has every script, then navigates it itself.
HRESULT answer_new_window_request(BrowserWindow& window, ICoreWebView2NewWindowRequestedEventArgs& args);
// The view is ready with every script: it goes into the request.
void answer_pending_new_window(BrowserWindow& window);
// The window went before its view was ready: the request gets no window.
void release_new_window_request(BrowserWindow& window);

}  // namespace shell::webview2
