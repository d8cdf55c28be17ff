// Top-level navigations on WebView2 (see navigation_tracker.h for how the
// events are matched up):
// - NavigationStarting: the shell's own page is claimed, the close probe is
//   closing.cpp's, everything else is the shell's to allow or cancel; a
//   cancelled address goes to the request filter.
// - ContentLoading / NavigationCompleted of the navigation on its way into
//   the view: page-load notices, or a failed load (recovery.cpp classifies
//   it).
// - FrameNavigationStarting: a frame loads only what the engine loads
//   itself (http, https, about, data, blob); anything else is cancelled and
//   never handed over.
// - LaunchingExternalUriScheme (ICoreWebView2_18): always cancelled. The
//   top-level check has already handed over what may leave the app.
// - WebResourceRequested: request_filter.cpp.

#include "shell/webview2/navigation.h"

#include <optional>
#include <string>

#include "shell/platform/win/text.h"
#include "shell/policy/frame_navigation.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/closing.h"
#include "shell/webview2/com.h"
#include "shell/webview2/log.h"
#include "shell/webview2/recovery.h"

namespace shell::webview2 {
namespace {

HRESULT on_navigation_starting(BrowserWindow& window, ICoreWebView2NavigationStartingEventArgs& args) {
  CoTaskString uri;
  BOOL redirected = FALSE;
  UINT64 id = 0;
  HRESULT hr = args.get_Uri(uri.put());
  if (SUCCEEDED(hr)) hr = args.get_IsRedirected(&redirected);
  if (SUCCEEDED(hr)) hr = args.get_NavigationId(&id);
  if (SUCCEEDED(hr) && close_probe_starting(window, uri.get(), args)) return S_OK;
  // An address that cannot be read cannot be allowed.
  bool allowed = false;
  if (FAILED(hr)) {
    log_failure(win::hresult_text("cannot read a navigation's address", hr));
  } else if (window.navigation().tracker.claim_shell_page(id, win::to_utf8(uri.get()), redirected != FALSE)) {
    // The shell's own page, asked for by the shell itself.
    window.navigation().tracker.started(id, true);
    return S_OK;
  } else {
    allowed = !window.hooks().navigation_starting || window.hooks().navigation_starting(win::to_utf8(uri.get()), redirected != FALSE);
  }
  if (!allowed) {
    log_if_failed(args.put_Cancel(TRUE), "cannot cancel a navigation");
    if (SUCCEEDED(hr)) window.navigation().filter.cancelled(win::to_utf8(uri.get()));
  }
  // An id that could not be read counts as cancelled: its events are not
  // reported.
  if (SUCCEEDED(hr)) window.navigation().tracker.started(id, allowed);
  if (SUCCEEDED(hr) && allowed) window.navigation().top_level_uri = win::to_utf8(uri.get());
  return S_OK;
}

std::optional<std::string> view_source(BrowserWindow& window) {
  if (window.webview() == nullptr) return std::nullopt;
  CoTaskString source;
  if (const HRESULT hr = window.webview()->get_Source(source.put()); FAILED(hr)) {
    log_failure(win::hresult_text("cannot read the page address", hr));
    return std::nullopt;
  }
  return win::to_utf8(source.get());
}

HRESULT on_content_loading(BrowserWindow& window, ICoreWebView2ContentLoadingEventArgs& args) {
  window.renderer() = RendererWatch{};  // the page's renderer answers
  UINT64 id = 0;
  if (const HRESULT hr = args.get_NavigationId(&id); FAILED(hr)) {
    log_failure(win::hresult_text("cannot read a navigation's id", hr));
    return S_OK;
  }
  // A failed load's (blank) error document is no page of the site.
  BOOL error_page = FALSE;
  if (SUCCEEDED(args.get_IsErrorPage(&error_page)) && error_page) {
    window.navigation().tracker.error_page_loading(id);
    return S_OK;
  }
  const auto source = view_source(window);
  if (!source) return S_OK;
  if (const auto address = window.navigation().tracker.content_loading(id, *source); address && window.hooks().page_load) {
    window.hooks().page_load(*address, PageLoadPhase::kStarted);
  }
  return S_OK;
}

HRESULT on_navigation_completed(BrowserWindow& window, ICoreWebView2NavigationCompletedEventArgs& args) {
  window.renderer() = RendererWatch{};
  UINT64 id = 0;
  BOOL success = FALSE;
  std::int32_t status = 0;
  HRESULT hr = args.get_NavigationId(&id);
  if (SUCCEEDED(hr)) hr = args.get_IsSuccess(&success);
  if (SUCCEEDED(hr)) hr = args.get_WebErrorStatus(&status);
  if (FAILED(hr)) {
    log_failure(win::hresult_text("cannot read how a navigation ended", hr));
    return S_OK;
  }
  const auto source = view_source(window);
  if (!source) return S_OK;
  const auto completion = window.navigation().tracker.completed(id, success != FALSE, status, *source);
  if (completion.loaded) window.page_loaded();
  if (completion.finished && completion.failed) {
    // The engine's error page is off: the shell decides what shows. An HTTP
    // error answer with an empty body ends here too (the runtime does not
    // show it); newer runtimes name its status.
    int http_status = 0;
    if (auto args2 = ComPtr<ICoreWebView2NavigationCompletedEventArgs>::retain(&args).query<ICoreWebView2NavigationCompletedEventArgs2>()) {
      log_if_failed(args2->get_HttpStatusCode(&http_status), "cannot read a failed navigation's HTTP status");
    }
    // A server certificate the engine refused is told by its own event
    // (sign_in.cpp), with the shell's certificate page rather than "can't
    // reach the site" and its retries.
    const bool certificate_event =
        reported_as_certificate_error(static_cast<WebErrorStatus>(status)) &&
        ComPtr<ICoreWebView2>::retain(window.webview()).query<ICoreWebView2_14>();
    if (window.hooks().load_failed && !certificate_event) {
      window.hooks().load_failed(*completion.finished, load_failure(static_cast<WebErrorStatus>(status), http_status));
    }
    return S_OK;
  }
  if (completion.finished && window.hooks().page_load) window.hooks().page_load(*completion.finished, PageLoadPhase::kFinished);
  return S_OK;
}

HRESULT on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs& args) {
  CoTaskString uri;
  BOOL gesture = FALSE;
  // What cannot be read cannot load.
  std::string address;
  if (SUCCEEDED(args.get_Uri(uri.put()))) address = win::to_utf8(uri.get());
  if (FAILED(args.get_IsUserInitiated(&gesture))) gesture = FALSE;
  const policy::FrameNavigationRequest request{address, policy::NavigationFrame::kChild, gesture != FALSE};
  if (address.empty() || policy::decide_frame_navigation(request) != policy::FrameNavigationOutcome::kLoad) {
    log_if_failed(args.put_Cancel(TRUE), "cannot cancel a frame's navigation");
  }
  return S_OK;
}

}  // namespace

bool reported_as_certificate_error(WebErrorStatus status) {
  switch (status) {
    case WebErrorStatus::kCertificateCommonNameIsIncorrect:
    case WebErrorStatus::kCertificateExpired:
    case WebErrorStatus::kCertificateRevoked:
    case WebErrorStatus::kCertificateIsInvalid: return true;
    default: return false;
  }
}

HRESULT subscribe_navigation(BrowserWindow& window) {
  // NavigationStarting and ContentLoading fire for top-level documents only.
  EventRegistrationToken token{};
  auto navigation_starting = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      [&window](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return args != nullptr ? on_navigation_starting(window, *args) : S_OK;
      });
  auto content_loading = make_handler<ICoreWebView2ContentLoadingEventHandler>(
      [&window](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
        return args != nullptr ? on_content_loading(window, *args) : S_OK;
      });
  auto navigation_completed = make_handler<ICoreWebView2NavigationCompletedEventHandler>(
      [&window](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        if (close_probe_completed(window, args)) return S_OK;
        return args != nullptr ? on_navigation_completed(window, *args) : S_OK;
      });
  auto frame_navigation = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return args != nullptr ? on_frame_navigation_starting(*args) : S_OK;
      });
  if (!navigation_starting || !content_loading || !navigation_completed || !frame_navigation) return E_OUTOFMEMORY;
  ICoreWebView2& view = *window.webview();
  HRESULT hr = view.add_NavigationStarting(navigation_starting.get(), &token);
  if (SUCCEEDED(hr)) hr = view.add_ContentLoading(content_loading.get(), &token);
  if (SUCCEEDED(hr)) hr = view.add_NavigationCompleted(navigation_completed.get(), &token);
  if (SUCCEEDED(hr)) hr = view.add_FrameNavigationStarting(frame_navigation.get(), &token);
  if (FAILED(hr)) return hr;

  if (auto view18 = ComPtr<ICoreWebView2>::retain(&view).query<ICoreWebView2_18>()) {
    auto launching = make_handler<ICoreWebView2LaunchingExternalUriSchemeEventHandler>(
        [](ICoreWebView2*, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
          if (args != nullptr) log_if_failed(args->put_Cancel(TRUE), "cannot cancel a launch");
          return S_OK;
        });
    if (!launching) return E_OUTOFMEMORY;
    if (hr = view18->add_LaunchingExternalUriScheme(launching.get(), &token); FAILED(hr)) return hr;
  }

  window.navigation().filter.set_environment(*window.environment());
  // A page-opened window's view watches its requests only once it has been
  // handed over (new_window.cpp): the runtime drops what came before.
  if (window.new_window().args) return S_OK;
  return window.navigation().filter.install(view);
}

}  // namespace shell::webview2
