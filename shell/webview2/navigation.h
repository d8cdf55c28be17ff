#pragma once
// Top-level navigations and page-load notices, refused requests, frames'
// navigations and external launches, and the request filter: WebView2's
// NavigationStarting / ContentLoading / NavigationCompleted,
// FrameNavigationStarting, LaunchingExternalUriScheme and
// WebResourceRequested turned into EngineEvents.

#include <windows.h>

#include <string>

#include "shell/webview2/navigation_tracker.h"
#include "shell/webview2/request_filter.h"
#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

class BrowserWindow;

// One window's navigations.
struct NavigationState {
  // Which navigation events count, and the shell's own page among them.
  NavigationTracker tracker;
  // Cancelled navigations' requests answered locally.
  RequestFilter filter;
  // The address the latest allowed top-level navigation asked for (its
  // latest hop): a certificate error for it is the page's own, any other is
  // a sub-resource's (sign_in.cpp).
  std::string top_level_uri;
};

// A failed navigation's status that ServerCertificateErrorDetected
// (ICoreWebView2_14) reports too, on runtimes that have it: that event is
// the one that tells the shell.
bool reported_as_certificate_error(WebErrorStatus status);

// Subscribes the window's view (which exists, in its environment) to its
// navigation events.
HRESULT subscribe_navigation(BrowserWindow& window);

}  // namespace shell::webview2
