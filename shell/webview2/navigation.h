#pragma once
// Top-level navigations and page-load notices, refused requests, frames'
// navigations and external launches, and the request filter: WebView2's
// NavigationStarting / ContentLoading / NavigationCompleted,
// FrameNavigationStarting, LaunchingExternalUriScheme and
// WebResourceRequested turned into EngineEvents.

#include <windows.h>

#include "shell/webview2/navigation_tracker.h"
#include "shell/webview2/request_filter.h"

namespace shell::webview2 {

class BrowserWindow;

// One window's navigations.
struct NavigationState {
  // Which navigation events count, and the shell's own page among them.
  NavigationTracker tracker;
  // Cancelled navigations' requests answered locally.
  RequestFilter filter;
};

// Subscribes the window's view (which exists, in its environment) to its
// navigation events.
HRESULT subscribe_navigation(BrowserWindow& window);

}  // namespace shell::webview2
