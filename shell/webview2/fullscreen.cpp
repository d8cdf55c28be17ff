/*
 * Merges two independent requests, by_user and by_page, into one window state. The page's event
 * and the toggle only change these flags; apply_fullscreen compares their OR with active and
 * touches the window only when the two differ. The style and placement saved on entering are what
 * leaving puts back.
 */
#include "shell/webview2/fullscreen.h"

#include "shell/webview2/browser_window.h"
#include "shell/webview2/log.h"

namespace shell::webview2 {

HRESULT subscribe_fullscreen(BrowserWindow& window) {
  auto changed = make_handler<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
      [&window](ICoreWebView2* sender, IUnknown*) {
        BOOL contains = FALSE;
        if (sender == nullptr || FAILED(sender->get_ContainsFullScreenElement(&contains))) return S_OK;
        window.set_page_fullscreen(contains != FALSE);
        return S_OK;
      });
  if (!changed) return E_OUTOFMEMORY;
  EventRegistrationToken token{};
  // Without it a page's fullscreen fills the view only; the window goes on.
  log_if_failed(window.webview()->add_ContainsFullScreenElementChanged(changed.get(), &token),
                "cannot follow the page's fullscreen");
  return S_OK;
}

void BrowserWindow::set_page_fullscreen(bool on) {
  fullscreen_.by_page = on;
  apply_fullscreen();
}

void BrowserWindow::toggle_fullscreen() {
  // Tests active, not by_user: if only the page holds fullscreen, setting by_user would leave the
  // OR true and the window unchanged.
  if (fullscreen_.active) {
    fullscreen_.by_user = false;
    fullscreen_.by_page = false;
  } else {
    fullscreen_.by_user = true;
  }
  apply_fullscreen();
}

void BrowserWindow::apply_fullscreen() {
  const bool on = fullscreen_.by_user || fullscreen_.by_page;
  // Also keeps a second request from saving the fullscreen placement over the framed one.
  if (closed() || fullscreen_.active == on) return;
  if (on) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    fullscreen_.placement.length = sizeof fullscreen_.placement;
    if (!GetWindowPlacement(window_, &fullscreen_.placement) ||
        !GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
      // Both requests are dropped to match active, still false; a by_user left set would make the
      // next page event try again, even one that leaves fullscreen.
      fullscreen_.by_user = false;
      fullscreen_.by_page = false;
      return log_failure("cannot make the window fullscreen");
    }
    fullscreen_.style = GetWindowLongPtrW(window_, GWL_STYLE);
    fullscreen_.active = true;
    SetWindowLongPtrW(window_, GWL_STYLE, (fullscreen_.style & ~LONG_PTR{WS_OVERLAPPEDWINDOW}) | WS_POPUP);
    // rcMonitor includes the taskbar's area, unlike rcWork. Its origin need not be 0: a monitor
    // spanning 1920 to 3840 gives x 1920 and width 1920.
    const RECT& area = monitor.rcMonitor;
    SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    return;
  }
  fullscreen_.active = false;
  SetWindowLongPtrW(window_, GWL_STYLE, fullscreen_.style);
  SetWindowPlacement(window_, &fullscreen_.placement);
  // Moves nothing: SWP_FRAMECHANGED makes the system recalculate the frame for the restored style.
  SetWindowPos(window_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

}  // namespace shell::webview2
