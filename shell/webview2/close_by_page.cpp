// Closing a window that asks its page first, on WebView2. The runtime has
// no "try to close" call; what runs a page's beforeunload handler (and the
// runtime's own "Leave site?" dialog when the handler asks) is navigating
// the top-level document away. So asking means navigating the view to a
// blank probe address, and the answer is how that navigation ends:
//   - it completes: the page let itself be unloaded, the window closes;
//   - it fails or is cancelled (the user chose to stay): nothing happens.
// This holds whether the runtime raises NavigationStarting before or after
// the beforeunload handler ran. While the probe is under way it is the
// shell's own navigation: the navigation check and the page-load notices
// do not see it. Closing the window without asking (WM_ENDSESSION, a
// repeated close) destroys it at once; the controller's Close() then ends
// the page without beforeunload.

#include <cstdio>
#include <string_view>

#include "shell/platform/win/text.h"
#include "shell/webview2/browser_window.h"

namespace shell::webview2 {
namespace {

void log_close_failure(const char* what, HRESULT hr) {
  std::fprintf(stderr, "webview2: %s\n", win::hresult_text(what, hr).c_str());
  std::fflush(stderr);
}

}  // namespace

void BrowserWindow::ask_page_to_close() {
  if (closed()) return;
  // Without a view there is no page to ask.
  if (!webview_ || failed_) {
    DestroyWindow(window_);
    return;
  }
  close_probe_ = CloseProbe::kRequested;
  if (const HRESULT hr = webview_->Navigate(kCloseProbeAddress); FAILED(hr)) {
    // The page cannot be asked: it must not keep the window open either.
    log_close_failure("cannot ask the page before closing", hr);
    DestroyWindow(window_);
  }
}

bool BrowserWindow::close_probe_starting(std::wstring_view uri, ICoreWebView2NavigationStartingEventArgs& args) {
  if (close_probe_ == CloseProbe::kNone || uri != kCloseProbeAddress) {
    // Any other navigation replaces the probe: the close is off.
    close_probe_ = CloseProbe::kNone;
    return false;
  }
  UINT64 id = 0;
  if (const HRESULT hr = args.get_NavigationId(&id); FAILED(hr)) log_close_failure("cannot read the probe's id", hr);
  close_probe_ = CloseProbe::kStarted;
  close_probe_navigation_ = id;
  return true;
}

bool BrowserWindow::close_probe_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
  if (close_probe_ != CloseProbe::kStarted || args == nullptr) return false;
  UINT64 id = 0;
  BOOL success = FALSE;
  HRESULT hr = args->get_NavigationId(&id);
  if (SUCCEEDED(hr)) hr = args->get_IsSuccess(&success);
  if (FAILED(hr)) {
    log_close_failure("cannot read how the probe ended", hr);
    success = FALSE;
  } else if (id != close_probe_navigation_) {
    return false;
  }
  close_probe_ = CloseProbe::kNone;
  // Not from inside the runtime's event: the view is closed with the window.
  if (success != FALSE) PostMessageW(window_, kCloseAgreedMessage, 0, 0);
  return true;
}

}  // namespace shell::webview2
