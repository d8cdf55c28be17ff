// Closing a window that asks its page first, on WebView2, and a page's
// window.close(). The runtime has
// no "try to close" call; what runs a page's beforeunload handler (and the
// runtime's own "Leave site?" dialog when the handler asks) is navigating
// the top-level document away. So asking means navigating the view to a
// blank probe address, and the answer is how that navigation ends:
//   - it completes: the page let itself be unloaded, the window closes;
//   - it fails or is cancelled: nothing happens.
// The runtime runs beforeunload, and raises ScriptDialogOpening
// (BEFOREUNLOAD) when the page asks, before NavigationStarting; when the
// user stays, the navigation never starts at all. So the probe is disarmed
// when that dialog is not accepted, when any other navigation starts or the
// shell navigates, and when its start does not come soon after the call or
// the accepted dialog (runtimes before 115.0.1830 ignored Accept for
// beforeunload): a later about:blank start (the shell's own page, a page's
// location = 'about:blank') never closes the window. While the probe is under way it is the
// shell's own navigation: the navigation check and the page-load notices
// do not see it. Closing the window without asking (WM_ENDSESSION, a
// repeated close) destroys it at once; the controller's Close() then ends
// the page without beforeunload.

#include "shell/webview2/closing.h"

#include "shell/webview2/browser_window.h"
#include "shell/webview2/log.h"

namespace shell::webview2 {
namespace {

constexpr const wchar_t* kCloseProbeAddress = L"about:blank";

}  // namespace

void ask_page_to_close(BrowserWindow& window) {
  if (window.closed()) return;
  // Without a view there is no page to ask.
  if (window.webview() == nullptr || window.failed()) {
    window.close();
    return;
  }
  window.close_probe() = CloseProbe{CloseProbe::Stage::kRequested, 0,
                                    CloseProbe::Clock::now() + CloseProbe::kStartWithin, false};
  if (const HRESULT hr = window.webview()->Navigate(kCloseProbeAddress); FAILED(hr)) {
    // The page cannot be asked: it must not keep the window open either.
    log_if_failed(hr, "cannot ask the page before closing");
    window.close();
  }
}

bool close_probe_starting(BrowserWindow& window, std::wstring_view uri, ICoreWebView2NavigationStartingEventArgs& args) {
  CloseProbe& probe = window.close_probe();
  const bool ours = probe.stage == CloseProbe::Stage::kRequested && !probe.asking && uri == kCloseProbeAddress &&
                    CloseProbe::Clock::now() <= probe.start_by;
  if (!ours) {
    // Any other navigation, or one too late to be the probe's, replaces the
    // probe: the close is off.
    probe = CloseProbe{};
    return false;
  }
  UINT64 id = 0;
  if (const HRESULT hr = args.get_NavigationId(&id); FAILED(hr)) log_if_failed(hr, "cannot read the probe's id");
  probe.stage = CloseProbe::Stage::kStarted;
  probe.navigation = id;
  return true;
}

bool close_probe_completed(BrowserWindow& window, ICoreWebView2NavigationCompletedEventArgs* args) {
  CloseProbe& probe = window.close_probe();
  if (probe.stage != CloseProbe::Stage::kStarted || args == nullptr) return false;
  UINT64 id = 0;
  BOOL success = FALSE;
  HRESULT hr = args->get_NavigationId(&id);
  if (SUCCEEDED(hr)) hr = args->get_IsSuccess(&success);
  if (FAILED(hr)) {
    log_if_failed(hr, "cannot read how the probe ended");
    success = FALSE;
  } else if (id != probe.navigation) {
    return false;
  }
  probe.stage = CloseProbe::Stage::kNone;
  if (success != FALSE) window.close_later();
  return true;
}

void close_probe_dialog_opened(BrowserWindow& window) {
  CloseProbe& probe = window.close_probe();
  if (probe.stage == CloseProbe::Stage::kRequested) probe.asking = true;
}

void close_probe_dialog_answered(BrowserWindow& window, bool accepted) {
  CloseProbe& probe = window.close_probe();
  if (probe.stage != CloseProbe::Stage::kRequested || !probe.asking) return;
  if (!accepted) {
    probe = CloseProbe{};  // the user stays
    // The shell's next "leave?" (a reload, a link) is about the page going,
    // not the window closing.
    const EngineTarget& target = window.hooks().target;
    if (target.events != nullptr) target.events->page_answered(target.id, false);
    return;
  }
  probe.asking = false;
  probe.start_by = CloseProbe::Clock::now() + CloseProbe::kStartWithin;
}

void close_probe_overtaken(BrowserWindow& window) { window.close_probe() = CloseProbe{}; }

HRESULT subscribe_closing(BrowserWindow& window) {
  auto close_requested = make_handler<ICoreWebView2WindowCloseRequestedEventHandler>([&window](ICoreWebView2*, IUnknown*) {
    if (window.new_window().opened_by_page) window.close();
    return S_OK;
  });
  if (!close_requested) return E_OUTOFMEMORY;
  EventRegistrationToken token{};
  return window.webview()->add_WindowCloseRequested(close_requested.get(), &token);
}

}  // namespace shell::webview2
