// New windows on WebView2. NewWindowRequested is always handled, so
// WebView2 never opens a window of its own. The request is the core's to
// decide; for a window of ours the new window's view answers it
// (put_NewWindow) under the request's deferral, once the view has every
// page script. Who asked: NewWindowRequestedEventArgs3's
// OriginalSourceFrameInfo (the requesting frame's address); a runtime
// without it names no requester, which counts as another site, so such a
// runtime opens no windows.

#include "shell/webview2/new_window.h"

#include <string>

#include "shell/platform/win/text.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/log.h"

namespace shell::webview2 {
namespace {

HRESULT on_new_window_requested(BrowserWindow& window, ICoreWebView2NewWindowRequestedEventArgs& args) {
  // Whatever the shell decides, WebView2 opens no window of its own.
  if (const HRESULT hr = args.put_Handled(TRUE); FAILED(hr)) {
    log_failure(win::hresult_text("cannot take over a new-window request", hr));
    return S_OK;
  }
  CoTaskString uri;
  if (const HRESULT hr = args.get_Uri(uri.put()); FAILED(hr)) {
    log_failure(win::hresult_text("cannot read a new-window request's address", hr));
    return S_OK;
  }
  const std::string url = win::to_utf8(uri.get());
  BOOL gesture = FALSE;
  if (FAILED(args.get_IsUserInitiated(&gesture))) gesture = FALSE;

  policy::NewWindowRequest request;
  request.url = url;
  request.user_gesture = gesture != FALSE;
  ComPtr<ICoreWebView2WindowFeatures> features;
  BOOL has_size = FALSE;
  if (SUCCEEDED(args.get_WindowFeatures(features.put())) && features && SUCCEEDED(features->get_HasSize(&has_size)) &&
      has_size) {
    UINT32 width = 0;
    UINT32 height = 0;
    if (SUCCEEDED(features->get_Width(&width)) && SUCCEEDED(features->get_Height(&height)) && width > 0 && height > 0) {
      request.width = width;
      request.height = height;
    }
  }
  std::string requester;
  auto args3 = ComPtr<ICoreWebView2NewWindowRequestedEventArgs>::retain(&args).query<ICoreWebView2NewWindowRequestedEventArgs3>();
  ComPtr<ICoreWebView2FrameInfo> frame;
  CoTaskString source;
  if (args3 && SUCCEEDED(args3->get_OriginalSourceFrameInfo(frame.put())) && frame &&
      SUCCEEDED(frame->get_Source(source.put()))) {
    requester = win::to_utf8(source.get());
    request.requester_url = requester;
  }
  if (window.hooks().new_window) (void)window.hooks().new_window(request, args);
  return S_OK;
}

}  // namespace

HRESULT subscribe_new_window(BrowserWindow& window) {
  auto new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
      [&window](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return args != nullptr ? on_new_window_requested(window, *args) : S_OK;
      });
  if (!new_window) return E_OUTOFMEMORY;
  EventRegistrationToken token{};
  return window.webview()->add_NewWindowRequested(new_window.get(), &token);
}

HRESULT answer_new_window_request(BrowserWindow& window, ICoreWebView2NewWindowRequestedEventArgs& args) {
  NewWindowAnswer& answer = window.new_window();
  answer.opened_by_page = true;
  answer.args = ComPtr<ICoreWebView2NewWindowRequestedEventArgs>::retain(&args);
  const HRESULT hr = args.GetDeferral(answer.deferral.put());
  if (FAILED(hr)) answer.args.reset();
  return hr;
}

void answer_pending_new_window(BrowserWindow& window) {
  NewWindowAnswer& answer = window.new_window();
  if (!answer.args || window.webview() == nullptr) return;
  log_if_failed(answer.args->put_NewWindow(window.webview()), "cannot hand the new window's view over");
  // WebResourceRequested and its filters "have to be called after setting
  // NewWindow" (the reference); the deferral is completed after them.
  if (const HRESULT hr = window.navigation().filter.install(*window.webview()); FAILED(hr)) {
    log_failure(win::hresult_text("cannot watch the new window's document requests", hr));
  }
  if (answer.deferral) log_if_failed(answer.deferral->Complete(), "cannot complete a new-window request");
  answer.args.reset();
  answer.deferral.reset();
}

void release_new_window_request(BrowserWindow& window) {
  NewWindowAnswer& answer = window.new_window();
  if (answer.deferral) log_if_failed(answer.deferral->Complete(), "cannot complete a new-window request");
  answer.args.reset();
  answer.deferral.reset();
}

}  // namespace shell::webview2
