#include "shell/webview2/browser_window.h"

#include <cstdio>
#include <memory>

#include "shell/platform/win/text.h"
#include "shell/webview2/page_requests_api.h"
#include "shell/webview2/single_instance.h"
#include "shell/webview2/window_icon.h"
#include "shell/webview2/window_metrics.h"
#include "shell/webview2/window_theme.h"

namespace shell::webview2 {
namespace {

constexpr const wchar_t* kWindowClass = kBrowserWindowClass;
constexpr wchar_t kDispatcherClass[] = L"VelmorShellDispatcher";
constexpr UINT kRunTaskMessage = WM_APP + 1;

void log_failure(const std::string& text) {
  std::fprintf(stderr, "webview2: %s\n", text.c_str());
  std::fflush(stderr);
}

// For calls whose failure leaves the window usable: noted, not fatal.
void log_if_failed(HRESULT hr, const char* what) {
  if (FAILED(hr)) log_failure(win::hresult_text(what, hr));
}

Result<void> register_class(const wchar_t* name, WNDPROC procedure, bool top_level) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = name;
  if (top_level) {
    // No class icons: the window gets the application's icon by WM_SETICON.
    window_class.hIcon = nullptr;
    window_class.hIconSm = nullptr;
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // Painted in WM_ERASEBKGND in the theme's colour: no white flash in
    // dark mode before the view's first paint.
    window_class.hbrBackground = nullptr;
  }
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Error{win::win32_error_text("RegisterClassExW failed", GetLastError())};
  }
  return {};
}

template <class Object>
Object* object_of(HWND window) {
  return reinterpret_cast<Object*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

// ---- LoopDispatcher --------------------------------------------------------------

Result<LoopDispatcher> LoopDispatcher::create() {
  if (auto registered = register_class(kDispatcherClass, window_proc, false); !registered) return registered.error();
  HWND window = CreateWindowExW(0, kDispatcherClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return Error{win::win32_error_text("cannot create the loop's message window", GetLastError())};
  return LoopDispatcher(window);
}

LoopDispatcher::~LoopDispatcher() {
  if (window_ == nullptr) return;
  // Tasks still queued are dropped, not run.
  MSG message;
  while (PeekMessageW(&message, window_, kRunTaskMessage, kRunTaskMessage, PM_REMOVE)) {
    delete reinterpret_cast<std::function<void()>*>(message.lParam);
  }
  DestroyWindow(window_);
}

bool LoopDispatcher::post(std::function<void()> task) const {
  auto boxed = std::make_unique<std::function<void()>>(std::move(task));
  if (!PostMessageW(window_, kRunTaskMessage, 0, reinterpret_cast<LPARAM>(boxed.get()))) return false;
  boxed.release();  // owned by the message now
  return true;
}

LRESULT CALLBACK LoopDispatcher::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTaskMessage) {
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// ---- BrowserWindow: the native window ---------------------------------------------

BrowserWindow::BrowserWindow(const WindowSettings& settings, std::optional<WindowIcon> icon, WindowHooks hooks)
    : settings_(settings), icon_table_(std::move(icon)), hooks_(std::move(hooks)) {}

BrowserWindow::~BrowserWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
}

Result<void> BrowserWindow::create_window() {
  if (auto registered = register_class(kWindowClass, window_proc, true); !registered) return registered.error();
  const std::wstring title = win::to_utf16(settings_.title);
  // Placed where Windows puts new windows; sized once the window knows the
  // DPI of its monitor.
  HWND window = CreateWindowExW(kExStyle, kWindowClass, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (window == nullptr) return Error{win::win32_error_text("CreateWindowExW failed", GetLastError())};
  apply_initial_size();
  apply_theme();

  if (icon_table_) {
    auto icon = make_window_icon(*icon_table_);
    if (!icon) return icon.error();
    icon_ = std::move(icon).value();
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
  }

  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  SetForegroundWindow(window_);
  SetFocus(window_);
  return {};
}

void BrowserWindow::apply_initial_size() {
  const UINT dpi = dpi_for_window(window_);
  const SIZE client{scale_for_dpi(requested_size_ ? requested_size_->cx : settings_.width, dpi),
                    scale_for_dpi(requested_size_ ? requested_size_->cy : settings_.height, dpi)};
  const SIZE outer = outer_size_for_client(client, kStyle, kExStyle, dpi);
  if (!SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    log_failure(win::win32_error_text("cannot size the window", GetLastError()));
  }
}

void BrowserWindow::apply_size_limits(MINMAXINFO& limits) const {
  const UINT dpi = dpi_for_window(window_);
  if (settings_.min_width || settings_.min_height) {
    const SIZE client{scale_for_dpi(settings_.min_width.value_or(0), dpi),
                      scale_for_dpi(settings_.min_height.value_or(0), dpi)};
    const SIZE outer = outer_size_for_client(client, kStyle, kExStyle, dpi);
    if (settings_.min_width) limits.ptMinTrackSize.x = outer.cx;
    if (settings_.min_height) limits.ptMinTrackSize.y = outer.cy;
  }
  if (settings_.max_width || settings_.max_height) {
    const SIZE client{scale_for_dpi(settings_.max_width.value_or(0), dpi),
                      scale_for_dpi(settings_.max_height.value_or(0), dpi)};
    const SIZE outer = outer_size_for_client(client, kStyle, kExStyle, dpi);
    if (settings_.max_width) limits.ptMaxTrackSize.x = outer.cx;
    if (settings_.max_height) limits.ptMaxTrackSize.y = outer.cy;
  }
}

void BrowserWindow::apply_theme() {
  // Only a window whose theme follows the system's.
  if (settings_.theme) return;
  dark_ = apps_use_dark_theme();
  if (const HRESULT hr = apply_title_bar_theme(window_, dark_); FAILED(hr)) {
    // Windows before 10 1809 has no dark title bar; the frame stays light.
    log_failure(win::hresult_text("cannot set the title bar's theme", hr));
  }
  InvalidateRect(window_, nullptr, TRUE);
}

void BrowserWindow::paint_background(HDC dc) const {
  RECT area{};
  GetClientRect(window_, &area);
  const win::BrushHandle brush(CreateSolidBrush(window_background(dark_)));
  if (brush) FillRect(dc, &area, brush.get());
}

void BrowserWindow::set_view_visible(bool visible) {
  // A minimised window's view is hidden from the engine, which then
  // throttles it and stops painting.
  if (!controller_ || view_hidden_ == !visible) return;
  view_hidden_ = !visible;
  log_if_failed(controller_->put_IsVisible(visible ? TRUE : FALSE), "cannot change the web view's visibility");
}

void BrowserWindow::fit_view_to_window() {
  if (!controller_) return;
  RECT bounds{};
  GetClientRect(window_, &bounds);
  log_if_failed(controller_->put_Bounds(bounds), "cannot resize the web view");
}

LRESULT CALLBACK BrowserWindow::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<BrowserWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  // WM_GETMINMAXINFO comes before WM_NCCREATE: no object yet.
  auto* self = object_of<BrowserWindow>(window);
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle_message(message, wparam, lparam);
}

LRESULT BrowserWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == present_message() && message != 0) {
    present_window(window_);
    return 0;
  }
  switch (message) {
    case WM_GETMINMAXINFO:
      apply_size_limits(*reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (wparam == SIZE_MINIMIZED) {
        set_view_visible(false);
      } else if (wparam == SIZE_RESTORED || wparam == SIZE_MAXIMIZED) {
        fit_view_to_window();
        set_view_visible(true);
      }
      break;
    case WM_ERASEBKGND:
      paint_background(reinterpret_cast<HDC>(wparam));
      return 1;
    case WM_SETTINGCHANGE:
      if (is_theme_change(message, lparam)) apply_theme();
      break;
    case WM_MOVE:
      // Keeps the engine's pop-ups (select lists, tooltips) at the page.
      if (controller_) {
        log_if_failed(controller_->NotifyParentWindowPositionChanged(), "cannot tell the web view the window moved");
      }
      break;
    case WM_SETFOCUS:
      if (controller_) log_if_failed(controller_->MoveFocus(MoveFocusReason::kProgrammatic), "cannot focus the web view");
      break;
    case WM_CLOSE:
      if (!hooks_.close_requested) break;
      hooks_.close_requested(policy::CloseCause::kUser);
      return 0;
    case WM_ENDSESSION:
      if (wparam != FALSE && hooks_.close_requested) hooks_.close_requested(policy::CloseCause::kSessionEnding);
      return 0;
    case kCloseAgreedMessage:
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      release_new_window_request();
      if (controller_) log_if_failed(controller_->Close(), "cannot close the web view");
      webview_.reset();
      controller_.reset();
      break;
    case WM_NCDESTROY: {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      const HWND window = std::exchange(window_, nullptr);
      icon_.reset();  // the window no longer shows it
      waiting_loads_.clear();
      if (hooks_.destroyed) hooks_.destroyed();
      return DefWindowProcW(window, message, wparam, lparam);
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

// ---- BrowserWindow: the web view ------------------------------------------------------

void BrowserWindow::fail(const std::string& what, HRESULT hr) {
  if (failed_ || closed()) return;
  failed_ = true;
  if (hooks_.failed) hooks_.failed(Error{win::hresult_text(what, hr)});
}

void BrowserWindow::create_view(ICoreWebView2Environment& environment) {
  if (closed()) return;
  environment_ = ComPtr<ICoreWebView2Environment>::retain(&environment);
  request_filter_.set_environment(environment);
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [this](HRESULT error, ICoreWebView2Controller* controller) { return on_controller_created(error, controller); });
  if (!handler) return fail("cannot create the web view", E_OUTOFMEMORY);
  if (const HRESULT hr = environment.CreateCoreWebView2Controller(window_, handler.get()); FAILED(hr)) {
    fail("cannot create the web view", hr);
  }
}

HRESULT BrowserWindow::on_controller_created(HRESULT error, ICoreWebView2Controller* controller) {
  if (closed()) {
    // Closed while the view was being made: an ordinary exit, not a failure.
    if (controller != nullptr) log_if_failed(controller->Close(), "cannot close the web view");
    return S_OK;
  }
  if (FAILED(error) || controller == nullptr) {
    fail("cannot create the web view", FAILED(error) ? error : E_POINTER);
    return S_OK;
  }
  controller_ = ComPtr<ICoreWebView2Controller>::retain(controller);
  if (const HRESULT hr = controller_->get_CoreWebView2(webview_.put()); FAILED(hr) || !webview_) {
    fail("cannot reach the web view", FAILED(hr) ? hr : E_POINTER);
    return S_OK;
  }
  fit_view_to_window();
  if (const HRESULT hr = configure_view(); FAILED(hr)) {
    fail("cannot configure the web view", hr);
    return S_OK;
  }
  if (const HRESULT hr = subscribe_events(); FAILED(hr)) {
    fail("cannot subscribe to the web view's events", hr);
    return S_OK;
  }
  if (IsIconic(window_)) set_view_visible(false);
  if (GetFocus() == window_) {
    log_if_failed(controller_->MoveFocus(MoveFocusReason::kProgrammatic), "cannot focus the web view");
  }
  for (auto& script : std::exchange(waiting_scripts_, {})) hand_over_script(script);
  run_pending_loads();
  return S_OK;
}

HRESULT BrowserWindow::configure_view() {
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT hr = webview_->get_Settings(settings.put());
  if (SUCCEEDED(hr) && !settings) hr = E_POINTER;
  if (SUCCEEDED(hr)) hr = settings->put_IsZoomControlEnabled(settings_.zoom_hotkeys_enabled ? TRUE : FALSE);
  // The shell shows its own page for a failed load, never the engine's.
  if (SUCCEEDED(hr)) hr = settings->put_IsBuiltInErrorPageEnabled(FALSE);
  // Developer tools (F12, "Inspect") stay off unless asked for.
  if (SUCCEEDED(hr)) hr = settings->put_AreDevToolsEnabled(settings_.devtools.value_or(false) ? TRUE : FALSE);
  if (SUCCEEDED(hr)) hr = configure_page_requests(*settings.get());
  if (FAILED(hr)) return hr;
  if (dark_) {
    // Older runtimes lack the default background colour; the window's own
    // dark background then has to do.
    if (auto controller2 = controller_.query<ICoreWebView2Controller2>()) {
      const COLORREF colour = window_background(true);
      const HRESULT set = controller2->put_DefaultBackgroundColor(
          Color{255, GetRValue(colour), GetGValue(colour), GetBValue(colour)});
      log_if_failed(set, "cannot darken the web view's background");
      dark_view_background_ = SUCCEEDED(set);
    }
  }
  return S_OK;
}

HRESULT BrowserWindow::subscribe_events() {
  // The view lives no longer than this object, so the handlers can hold
  // `this`. NavigationStarting and ContentLoading fire for top-level
  // documents only.
  EventRegistrationToken token{};
  auto navigation_starting = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return args != nullptr ? on_navigation_starting(*args) : S_OK;
      });
  auto content_loading = make_handler<ICoreWebView2ContentLoadingEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
        return args != nullptr ? on_content_loading(*args) : S_OK;
      });
  auto navigation_completed = make_handler<ICoreWebView2NavigationCompletedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        if (close_probe_completed(args)) return S_OK;
        return args != nullptr ? on_navigation_completed(*args) : S_OK;
      });
  auto web_message = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        return args != nullptr ? on_web_message(*args) : S_OK;
      });
  auto process_failed = make_handler<ICoreWebView2ProcessFailedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        auto kind = ProcessFailedKind::kUnknownProcessExited;
        if (args == nullptr || FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
        if (hooks_.process_failed) hooks_.process_failed(process_loss(kind));
        return S_OK;
      });
  if (!navigation_starting || !content_loading || !navigation_completed || !web_message || !process_failed) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = webview_->add_NavigationStarting(navigation_starting.get(), &token);
  if (SUCCEEDED(hr)) hr = webview_->add_ContentLoading(content_loading.get(), &token);
  if (SUCCEEDED(hr)) hr = webview_->add_NavigationCompleted(navigation_completed.get(), &token);
  if (SUCCEEDED(hr)) hr = webview_->add_WebMessageReceived(web_message.get(), &token);
  if (SUCCEEDED(hr)) hr = webview_->add_ProcessFailed(process_failed.get(), &token);
  if (SUCCEEDED(hr)) hr = subscribe_page_requests();
  if (SUCCEEDED(hr)) hr = request_filter_.install(*webview_.get());
  if (SUCCEEDED(hr)) hr = subscribe_page_grants(*webview_.get(), window_, hooks_.grants);
  return hr;
}

void BrowserWindow::add_script(std::string source) {
  if (closed()) return;
  all_scripts_.push_back(source);
  if (!webview_) {
    waiting_scripts_.push_back(std::move(source));
    return;
  }
  hand_over_script(source);
}

void BrowserWindow::hand_over_script(const std::string& source) {
  ++scripts_unconfirmed_;
  auto added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      [this](HRESULT error, LPCWSTR) {
        if (FAILED(error)) {
          fail("cannot add a page script", error);
          return S_OK;
        }
        --scripts_unconfirmed_;
        run_pending_loads();
        return S_OK;
      });
  if (!added) return fail("cannot add a page script", E_OUTOFMEMORY);
  const std::wstring text = win::to_utf16(source);
  if (const HRESULT hr = webview_->AddScriptToExecuteOnDocumentCreated(text.c_str(), added.get()); FAILED(hr)) {
    fail("cannot add a page script", hr);
  }
}

void BrowserWindow::load(std::string url) {
  if (closed()) return;
  waiting_loads_.push_back(Load{std::move(url), std::nullopt});
  run_pending_loads();
}

void BrowserWindow::load_document(std::string url, std::string document) {
  if (closed()) return;
  waiting_loads_.push_back(Load{std::move(url), std::move(document)});
  run_pending_loads();
}

void BrowserWindow::run_pending_loads() {
  // Navigation waits until the engine has taken every script, so that the
  // next document already gets them.
  if (!webview_ || failed_ || scripts_unconfirmed_ > 0) return;
  answer_pending_new_window();
  while (!waiting_loads_.empty() && webview_) {
    Load next = std::move(waiting_loads_.front());
    waiting_loads_.pop_front();
    if (next.document) {
      navigation_.expect_shell_page(next.url);
      if (const HRESULT hr = webview_->NavigateToString(win::to_utf16(*next.document).c_str()); FAILED(hr)) {
        navigation_.forget_shell_page();
        return fail("cannot show " + next.url, hr);
      }
      continue;
    }
    if (const HRESULT hr = webview_->Navigate(win::to_utf16(next.url).c_str()); FAILED(hr)) {
      return fail("cannot navigate to " + next.url, hr);
    }
  }
}

HRESULT BrowserWindow::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs& args) {
  CoTaskString uri;
  BOOL redirected = FALSE;
  UINT64 id = 0;
  HRESULT hr = args.get_Uri(uri.put());
  if (SUCCEEDED(hr)) hr = args.get_IsRedirected(&redirected);
  if (SUCCEEDED(hr)) hr = args.get_NavigationId(&id);
  if (SUCCEEDED(hr) && close_probe_starting(uri.get(), args)) return S_OK;
  // An address that cannot be read cannot be allowed.
  bool allowed = false;
  if (FAILED(hr)) {
    log_failure(win::hresult_text("cannot read a navigation's address", hr));
  } else if (navigation_.claim_shell_page(id, win::to_utf8(uri.get()), redirected != FALSE)) {
    // The shell's own page, asked for by the shell itself.
    navigation_.started(id, true);
    return S_OK;
  } else {
    allowed = !hooks_.navigation_starting || hooks_.navigation_starting(win::to_utf8(uri.get()), redirected != FALSE);
  }
  if (!allowed) {
    log_if_failed(args.put_Cancel(TRUE), "cannot cancel a navigation");
    if (SUCCEEDED(hr)) request_filter_.cancelled(win::to_utf8(uri.get()));
  }
  // An id that could not be read counts as cancelled: its events are not
  // reported.
  if (SUCCEEDED(hr)) navigation_.started(id, allowed);
  return S_OK;
}

std::optional<std::string> BrowserWindow::view_source() {
  if (!webview_) return std::nullopt;
  CoTaskString source;
  if (const HRESULT hr = webview_->get_Source(source.put()); FAILED(hr)) {
    log_failure(win::hresult_text("cannot read the page address", hr));
    return std::nullopt;
  }
  return win::to_utf8(source.get());
}

HRESULT BrowserWindow::on_content_loading(ICoreWebView2ContentLoadingEventArgs& args) {
  UINT64 id = 0;
  if (const HRESULT hr = args.get_NavigationId(&id); FAILED(hr)) {
    log_failure(win::hresult_text("cannot read a navigation's id", hr));
    return S_OK;
  }
  // A failed load's (blank) error document is no page of the site.
  BOOL error_page = FALSE;
  if (SUCCEEDED(args.get_IsErrorPage(&error_page)) && error_page) return S_OK;
  const auto source = view_source();
  if (!source) return S_OK;
  if (const auto address = navigation_.content_loading(id, *source); address && hooks_.page_load) {
    hooks_.page_load(*address, PageLoadPhase::kStarted);
  }
  return S_OK;
}

HRESULT BrowserWindow::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs& args) {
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
  const auto source = view_source();
  if (!source) return S_OK;
  const auto completion = navigation_.completed(id, success != FALSE, status, *source);
  if (completion.loaded) page_loaded();
  if (completion.finished && !success) {
    // The engine's error page is off: the shell decides what shows. An HTTP
    // error answer with an empty body ends here too (the runtime does not
    // show it); newer runtimes name its status.
    int http_status = 0;
    if (auto args2 = ComPtr<ICoreWebView2NavigationCompletedEventArgs>::retain(&args).query<ICoreWebView2NavigationCompletedEventArgs2>()) {
      log_if_failed(args2->get_HttpStatusCode(&http_status), "cannot read a failed navigation's HTTP status");
    }
    if (hooks_.load_failed) {
      hooks_.load_failed(*completion.finished, load_failure(static_cast<WebErrorStatus>(status), http_status));
    }
    return S_OK;
  }
  if (completion.finished && hooks_.page_load) hooks_.page_load(*completion.finished, PageLoadPhase::kFinished);
  return S_OK;
}

void BrowserWindow::page_loaded() {
  if (!dark_view_background_) return;
  // The page has painted its own background now; where it has none, the
  // web's default white applies, as in a browser.
  dark_view_background_ = false;
  if (auto controller2 = controller_.query<ICoreWebView2Controller2>()) {
    log_if_failed(controller2->put_DefaultBackgroundColor(Color{255, 255, 255, 255}),
                  "cannot reset the web view's background");
  }
}

HRESULT BrowserWindow::on_web_message(ICoreWebView2WebMessageReceivedEventArgs& args) {
  // The bridge sends strings; anything else is not for us.
  CoTaskString message;
  if (FAILED(args.TryGetWebMessageAsString(message.put()))) return S_OK;
  CoTaskString source;
  if (const HRESULT hr = args.get_Source(source.put()); FAILED(hr)) {
    log_failure(win::hresult_text("cannot read the sender's address", hr));
    return S_OK;
  }
  if (hooks_.web_message) {
    hooks_.web_message(win::to_utf8(message.get()), navigation_.sender_address(win::to_utf8(source.get())));
  }
  return S_OK;
}

void BrowserWindow::discard_view() {
  if (controller_) log_if_failed(controller_->Close(), "cannot close the failed web view");
  webview_.reset();
  controller_.reset();
  waiting_scripts_ = all_scripts_;
  scripts_unconfirmed_ = 0;
  navigation_ = NavigationTracker{};
  view_hidden_ = false;
}

void BrowserWindow::post_json(const std::string& json) {
  if (!webview_) return log_failure("no web view to post a message to");
  const std::wstring text = win::to_utf16(json);
  log_if_failed(webview_->PostWebMessageAsJson(text.c_str()), "cannot post a message to the page");
}

void BrowserWindow::execute_script(const std::string& source) {
  if (!webview_) return log_failure("no web view to run a script in; dropped");
  auto completed = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT error, LPCWSTR) {
    log_if_failed(error, "a script failed");
    return S_OK;
  });
  const std::wstring text = win::to_utf16(source);
  log_if_failed(completed ? webview_->ExecuteScript(text.c_str(), completed.get()) : E_OUTOFMEMORY,
                "cannot run a script");
}

}  // namespace shell::webview2
