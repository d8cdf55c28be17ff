#pragma once
// Closing on WebView2: asking the page (its beforeunload) before the window
// closes, and a page's window.close(). WM_CLOSE and WM_ENDSESSION reach the
// shell as close requests from the native window (browser_window.cpp).

#include <windows.h>

#include <chrono>
#include <string_view>

#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

class BrowserWindow;

// The navigation that asks the page whether it may be unloaded. It is the
// probe only while it is the view's next navigation: its NavigationStarting
// comes at once, or right after the page's "leave?" dialog was accepted.
struct CloseProbe {
  using Clock = std::chrono::steady_clock;
  // How long after the Navigate call, or after the dialog was accepted, the
  // probe's NavigationStarting may come; an about:blank start after that is
  // not the probe's.
  static constexpr Clock::duration kStartWithin = std::chrono::seconds(10);

  enum class Stage { kNone, kRequested, kStarted };
  Stage stage = Stage::kNone;
  UINT64 navigation = 0;
  Clock::time_point start_by{};
  // The page's beforeunload dialog is open.
  bool asking = false;
};

// Destroys the window once its page agreed to be unloaded.
void ask_page_to_close(BrowserWindow& window);

// The close probe's navigation events: true when the event was the probe's,
// which nobody else is to see.
bool close_probe_starting(BrowserWindow& window, std::wstring_view uri, ICoreWebView2NavigationStartingEventArgs& args);
bool close_probe_completed(BrowserWindow& window, ICoreWebView2NavigationCompletedEventArgs* args);

// The page's beforeunload dialog (ScriptDialogOpening, BEFOREUNLOAD) opened,
// and how it was answered: not accepted, the user stays and the probe's
// navigation never starts, so the close is off (and the shell hears the
// page stayed, EngineEvents::page_answered).
void close_probe_dialog_opened(BrowserWindow& window);
void close_probe_dialog_answered(BrowserWindow& window, bool accepted);
// The shell navigates the view itself: that replaces the probe.
void close_probe_overtaken(BrowserWindow& window);

// WindowCloseRequested (window.close()): closes a window a page opened.
HRESULT subscribe_closing(BrowserWindow& window);

}  // namespace shell::webview2
