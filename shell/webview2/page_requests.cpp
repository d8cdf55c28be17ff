// What a page may ask of a WebView2 window beyond its own top-level
// navigation, translated to the shell's decisions (shell/policy):
//
// - NewWindowRequested: always handled, so WebView2 never opens a window
//   of its own. The request is the core's to decide; for a window of ours
//   the new window's view answers it (put_NewWindow) under the request's
//   deferral, once the view has every page script.
//   Who asked: NewWindowRequestedEventArgs3's OriginalSourceFrameInfo (the
//   requesting frame's address); a runtime without it names no requester,
//   which counts as another site, so such a runtime opens no windows.
// - FrameNavigationStarting: a frame loads only what the engine loads
//   itself (http, https, about, data, blob); anything else is cancelled and
//   never handed over.
// - LaunchingExternalUriScheme (ICoreWebView2_18): always cancelled. The
//   top-level guard has already handed over what may leave the app.
// - ContextMenuRequested (ICoreWebView2_11): entries the policy does not
//   keep are removed, by their names.
// - WindowCloseRequested: window.close() closes a window a page opened.
// - Settings: no status bar (pages would set its text), no host objects,
//   pinch zoom only with the zoom keys.

#include <cstdio>
#include <string>
#include <string_view>

#include "shell/platform/win/text.h"
#include "shell/policy/context_menu.h"
#include "shell/policy/frame_navigation.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/page_requests_api.h"

namespace shell::webview2 {
namespace {

void log_failure(const std::string& text) {
  std::fprintf(stderr, "webview2: %s\n", text.c_str());
  std::fflush(stderr);
}

void log_if_failed(HRESULT hr, const char* what) {
  if (FAILED(hr)) log_failure(win::hresult_text(what, hr));
}

// The names WebView2 gives its own context-menu entries.
policy::ContextMenuItem context_menu_item_named(std::wstring_view name) {
  using policy::ContextMenuItem;
  struct Named {
    std::wstring_view name;
    ContextMenuItem item;
  };
  static constexpr Named kNames[] = {
      {L"back", ContextMenuItem::kBack},
      {L"forward", ContextMenuItem::kForward},
      {L"reload", ContextMenuItem::kReload},
      {L"cut", ContextMenuItem::kCut},
      {L"copy", ContextMenuItem::kCopy},
      {L"paste", ContextMenuItem::kPaste},
      {L"selectAll", ContextMenuItem::kSelectAll},
      {L"copyLinkLocation", ContextMenuItem::kCopyLinkAddress},
      {L"copyImage", ContextMenuItem::kCopyImage},
      {L"copyImageLocation", ContextMenuItem::kCopyImageAddress},
      {L"openLinkInNewWindow", ContextMenuItem::kOpenLinkInNewWindow},
      {L"saveLinkAs", ContextMenuItem::kDownloadLink},
      {L"saveImageAs", ContextMenuItem::kDownloadImage},
      {L"saveMediaAs", ContextMenuItem::kDownloadMedia},
      {L"saveAs", ContextMenuItem::kSavePage},
      {L"print", ContextMenuItem::kPrint},
      {L"inspectElement", ContextMenuItem::kInspect},
  };
  for (const Named& named : kNames) {
    if (named.name == name) return named.item;
  }
  return ContextMenuItem::kUnknown;
}

}  // namespace

HRESULT BrowserWindow::configure_page_requests(ICoreWebView2Settings& settings) {
  HRESULT hr = settings.put_IsStatusBarEnabled(FALSE);
  if (SUCCEEDED(hr)) hr = settings.put_AreHostObjectsAllowed(FALSE);
  if (FAILED(hr)) return hr;
  // Older runtimes have no pinch zoom setting (nor pinch zoom to speak of).
  if (auto settings5 = ComPtr<ICoreWebView2Settings>::retain(&settings).query<ICoreWebView2Settings5>()) {
    hr = settings5->put_IsPinchZoomEnabled(settings_.zoom_hotkeys_enabled ? TRUE : FALSE);
  }
  return hr;
}

HRESULT BrowserWindow::subscribe_page_requests() {
  EventRegistrationToken token{};
  auto new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return args != nullptr ? on_new_window_requested(*args) : S_OK;
      });
  auto frame_navigation = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        if (args == nullptr) return S_OK;
        CoTaskString uri;
        BOOL gesture = FALSE;
        // What cannot be read cannot load.
        std::string address;
        if (SUCCEEDED(args->get_Uri(uri.put()))) address = win::to_utf8(uri.get());
        if (FAILED(args->get_IsUserInitiated(&gesture))) gesture = FALSE;
        const policy::FrameNavigationRequest request{address, policy::NavigationFrame::kChild, gesture != FALSE};
        if (address.empty() || policy::decide_frame_navigation(request) != policy::FrameNavigationOutcome::kLoad) {
          log_if_failed(args->put_Cancel(TRUE), "cannot cancel a frame's navigation");
        }
        return S_OK;
      });
  auto close_requested = make_handler<ICoreWebView2WindowCloseRequestedEventHandler>([this](ICoreWebView2*, IUnknown*) {
    if (opened_by_page_) close();
    return S_OK;
  });
  if (!new_window || !frame_navigation || !close_requested) return E_OUTOFMEMORY;
  HRESULT hr = webview_->add_NewWindowRequested(new_window.get(), &token);
  if (SUCCEEDED(hr)) hr = webview_->add_FrameNavigationStarting(frame_navigation.get(), &token);
  if (SUCCEEDED(hr)) hr = webview_->add_WindowCloseRequested(close_requested.get(), &token);
  if (FAILED(hr)) return hr;

  if (auto webview11 = webview_.query<ICoreWebView2_11>()) {
    auto context_menu = make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
          ComPtr<ICoreWebView2ContextMenuItemCollection> items;
          if (args == nullptr || FAILED(args->get_MenuItems(items.put())) || !items) return S_OK;
          UINT32 count = 0;
          if (FAILED(items->get_Count(&count))) return S_OK;
          // From the end, so that removing keeps the indices still to visit.
          for (UINT32 index = count; index-- > 0;) {
            ComPtr<ICoreWebView2ContextMenuItem> item;
            CoTaskString name;
            const bool named = SUCCEEDED(items->GetValueAtIndex(index, item.put())) && item &&
                               SUCCEEDED(item->get_Name(name.put()));
            if (named && policy::keep_context_menu_item(context_menu_item_named(name.get()))) continue;
            log_if_failed(items->RemoveValueAtIndex(index), "cannot remove a context-menu entry");
          }
          return S_OK;
        });
    if (!context_menu) return E_OUTOFMEMORY;
    if (hr = webview11->add_ContextMenuRequested(context_menu.get(), &token); FAILED(hr)) return hr;
  } else {
    // No way to edit the menu: none at all.
    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(webview_->get_Settings(settings.put())) && settings) {
      log_if_failed(settings->put_AreDefaultContextMenusEnabled(FALSE), "cannot turn the context menu off");
    }
  }

  if (auto webview18 = webview_.query<ICoreWebView2_18>()) {
    auto launching = make_handler<ICoreWebView2LaunchingExternalUriSchemeEventHandler>(
        [](ICoreWebView2*, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
          if (args != nullptr) log_if_failed(args->put_Cancel(TRUE), "cannot cancel a launch");
          return S_OK;
        });
    if (!launching) return E_OUTOFMEMORY;
    hr = webview18->add_LaunchingExternalUriScheme(launching.get(), &token);
  }
  return hr;
}

HRESULT BrowserWindow::on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs& args) {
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
  if (hooks_.new_window) (void)hooks_.new_window(request, args);
  return S_OK;
}

HRESULT BrowserWindow::answer_new_window_request(ICoreWebView2NewWindowRequestedEventArgs& args) {
  opened_by_page_ = true;
  new_window_args_ = ComPtr<ICoreWebView2NewWindowRequestedEventArgs>::retain(&args);
  const HRESULT hr = args.GetDeferral(new_window_deferral_.put());
  if (FAILED(hr)) new_window_args_.reset();
  return hr;
}

void BrowserWindow::answer_pending_new_window() {
  if (!new_window_args_ || !webview_) return;
  log_if_failed(new_window_args_->put_NewWindow(webview_.get()), "cannot hand the new window's view over");
  if (new_window_deferral_) log_if_failed(new_window_deferral_->Complete(), "cannot complete a new-window request");
  new_window_args_.reset();
  new_window_deferral_.reset();
}

void BrowserWindow::release_new_window_request() {
  if (new_window_deferral_) log_if_failed(new_window_deferral_->Complete(), "cannot complete a new-window request");
  new_window_args_.reset();
  new_window_deferral_.reset();
}

void BrowserWindow::close() {
  if (window_ != nullptr) DestroyWindow(window_);
}

}  // namespace shell::webview2
