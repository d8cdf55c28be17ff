/*
 * Runs one native window and the web view inside it, from creation through recovery to teardown.
 * Window messages reach the object through a pointer stored in the window, and they keep the
 * view's size, visibility and focus in step with the frame. The view arrives asynchronously, so
 * scripts and loads requested earlier wait in queues; on_controller_created configures the view,
 * subscribes its events and then drains them. Scripts go first, and navigation starts once the
 * engine has confirmed each of them. Failures that leave the view unusable go to the failed hook
 * once, lesser ones to the log.
 */
#include "shell/webview2/browser_window.h"

#include <utility>

#include "shell/platform/win/text.h"
#include "shell/webview2/bridge_channel.h"
#include "shell/webview2/context_menu.h"
#include "shell/webview2/downloads.h"
#include "shell/webview2/keys.h"
#include "shell/webview2/log.h"
#include "shell/webview2/permissions.h"
#include "shell/webview2/script_dialogs.h"
#include "shell/webview2/sign_in.h"
#include "shell/webview2/single_instance.h"
#include "shell/webview2/window_icon.h"
#include "shell/webview2/window_metrics.h"
#include "shell/webview2/window_theme.h"

namespace shell::webview2 {
namespace {

constexpr const wchar_t* kWindowClass = kBrowserWindowClass;

Result<void> register_class(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = name;
  // No class icons: the window gets the application's icon by WM_SETICON.
  window_class.hIcon = nullptr;
  window_class.hIconSm = nullptr;
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // Painted in WM_ERASEBKGND in the theme's colour: no white flash in
  // dark mode before the view's first paint.
  window_class.hbrBackground = nullptr;
  // A second window in the same process finds the class already registered, which counts as
  // success.
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Error{win::win32_error_text("RegisterClassExW failed", GetLastError())};
  }
  return {};
}

template <class Object>
Object* object_of(HWND window) {
  // Null until window_proc stores the pointer in WM_NCCREATE, and null again once WM_NCDESTROY has
  // cleared it.
  return reinterpret_cast<Object*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

// ---- BrowserWindow: the native window ---------------------------------------------

BrowserWindow::BrowserWindow(const WindowSettings& settings, std::optional<WindowIcon> icon, WindowHooks hooks)
    : settings_(settings), icon_table_(std::move(icon)), hooks_(std::move(hooks)) {}

// DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns, so the view is closed and the
// destroyed hook runs while the members are still alive. It has to run on the thread that created
// the window.
BrowserWindow::~BrowserWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
}

Result<void> BrowserWindow::create_window() {
  if (auto registered = register_class(kWindowClass, window_proc); !registered) return registered.error();
  const std::wstring title = win::to_utf16(settings_.title);
  // Placed where Windows puts new windows; sized once the window knows the
  // DPI of its monitor.
  HWND window = CreateWindowExW(kExStyle, kWindowClass, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (window == nullptr) return Error{win::win32_error_text("CreateWindowExW failed", GetLastError())};
  // The helpers from here on use window_, which window_proc set during CreateWindowExW. Size,
  // theme and icon are settled before ShowWindow, so the first visible frame is already right.
  apply_initial_size();
  apply_theme();

  if (icon_table_) {
    auto icon = make_window_icon(*icon_table_);
    // An icon that cannot be made fails the whole creation. The hidden window stays in window_ and
    // is destroyed by close() or the destructor.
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
  // A requested size wins over the settings. Both describe the page area at the unscaled DPI, so
  // they are scaled first and the frame is added afterwards.
  const SIZE client{scale_for_dpi(requested_size_ ? requested_size_->cx : settings_.width, dpi),
                    scale_for_dpi(requested_size_ ? requested_size_->cy : settings_.height, dpi)};
  const SIZE outer = outer_size_for_client(client, kStyle, kExStyle, dpi);
  if (!SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    log_failure(win::win32_error_text("cannot size the window", GetLastError()));
  }
}

void BrowserWindow::apply_size_limits(MINMAXINFO& limits) const {
  const UINT dpi = dpi_for_window(window_);
  // The conversion takes both axes at once, so an unset one is passed as 0 and its result
  // discarded: with only min_width set, the height is computed from 0 but ptMinTrackSize.y keeps
  // the value Windows supplied.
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
  // TRUE asks for an erase as well, which brings WM_ERASEBKGND and a repaint in the new colour.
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
  // Recorded so that repeated WM_SIZE messages do not reach the engine: restoring a view that is
  // already visible compares false with false and returns above. Without a controller nothing is
  // recorded, so on_controller_created has to catch up.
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
    // Stored before handle_message sees its first message, since its cases work on window_ and not
    // on a passed handle.
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  // WM_GETMINMAXINFO comes before WM_NCCREATE: no object yet.
  auto* self = object_of<BrowserWindow>(window);
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle_message(message, wparam, lparam);
}

LRESULT BrowserWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  // If no message number could be registered, present_message() may be 0, which equals WM_NULL;
  // the second test keeps that harmless message from bringing the window forward.
  if (message == present_message() && message != 0) {
    present_window(window_);
    return 0;
  }
  switch (message) {
    case WM_GETMINMAXINFO:
      // The settings' limits are for the framed window, not fullscreen.
      if (!fullscreen_.active) apply_size_limits(*reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_DPICHANGED: {
      // Windows proposes a rectangle for the new DPI and it is taken as it is. SetWindowPos wants
      // a width, so edges at 100 and 1300 become 1200. The WM_SIZE that follows a changed size
      // refits the view.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (wparam == SIZE_MINIMIZED) {
        set_view_visible(false);
      } else if (wparam == SIZE_RESTORED || wparam == SIZE_MAXIMIZED) {
        // Bounds are set before the view is shown, so it does not reappear at its old size.
        fit_view_to_window();
        set_view_visible(true);
      }
      break;
    case WM_ERASEBKGND:
      paint_background(reinterpret_cast<HDC>(wparam));
      // Nonzero tells Windows the background is done; the class has no brush that could do it
      // instead.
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
      // The frame has no input of its own, so keyboard focus is passed on to the page.
      if (controller_) log_if_failed(controller_->MoveFocus(MoveFocusReason::kProgrammatic), "cannot focus the web view");
      break;
    case WM_CLOSE:
      // With a hook, returning 0 leaves the window open until the hook's owner calls close() or
      // close_later(). Without one, DefWindowProcW destroys the window.
      if (!hooks_.close_requested) break;
      hooks_.close_requested(policy::CloseCause::kUser);
      return 0;
    case WM_ENDSESSION:
      // FALSE in wparam means the session's end was cancelled, so nothing is closed.
      if (wparam != FALSE && hooks_.close_requested) hooks_.close_requested(policy::CloseCause::kSessionEnding);
      return 0;
    case kCloseLaterMessage:
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      // Comes first, while the view and its environment are still held.
      release_new_window_request(*this);
      if (controller_) log_if_failed(controller_->Close(), "cannot close the web view");
      // Nothing of the engine stays held by a closed window (the object
      // lives on): a runtime update waits until every reference is gone.
      webview_.reset();
      controller_.reset();
      environment_.reset();
      navigation_.filter.release_environment();
      break;
    case WM_NCDESTROY: {
      // Cuts the link first: any later message to this handle goes straight to DefWindowProcW.
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      const HWND window = std::exchange(window_, nullptr);
      icon_.reset();  // the window no longer shows it
      waiting_loads_.clear();
      // The hook comes after all member clean-up, and the line below uses only locals and
      // parameters, so nothing here reads the object after the hook has run.
      if (hooks_.destroyed) hooks_.destroyed();
      return DefWindowProcW(window, message, wparam, lparam);
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

// ---- BrowserWindow: the web view ------------------------------------------------------

void BrowserWindow::close() {
  if (window_ != nullptr) DestroyWindow(window_);
}

void BrowserWindow::close_later() {
  // Not from inside the runtime's event: the view is closed with the window.
  if (window_ != nullptr) PostMessageW(window_, kCloseLaterMessage, 0, 0);
}

void BrowserWindow::fail(const std::string& what, HRESULT hr) {
  // Only the first failure is reported; one failure often causes others, and a closed window has
  // nobody left to tell. failed_ also stops run_pending_loads for good, as nothing here resets it.
  if (failed_ || closed()) return;
  failed_ = true;
  if (hooks_.failed) hooks_.failed(Error{win::hresult_text(what, hr)});
}

void BrowserWindow::create_view(ICoreWebView2Environment& environment) {
  if (closed()) return;
  environment_ = ComPtr<ICoreWebView2Environment>::retain(&environment);
  // The handler captures this and runs later from the message loop, so the object must still exist
  // then, even if its window has been closed.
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
    // S_OK even on failure: the error has already gone to the failed hook, and the engine can do
    // nothing with it.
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
  if (const HRESULT hr = subscribe_view_events(); FAILED(hr)) {
    fail("cannot subscribe to the web view's events", hr);
    return S_OK;
  }
  // The window may have been minimised or focused before the controller existed, when the WM_SIZE
  // and WM_SETFOCUS handling had nothing to act on. Both states are applied now.
  if (IsIconic(window_)) set_view_visible(false);
  if (GetFocus() == window_) {
    log_if_failed(controller_->MoveFocus(MoveFocusReason::kProgrammatic), "cannot focus the web view");
  }
  // Emptied before the loop, so a script is handed to this view once. The loads come after,
  // because each script handed over raises the count that holds them back.
  for (auto& script : std::exchange(waiting_scripts_, {})) hand_over_script(script);
  run_pending_loads();
  return S_OK;
}

HRESULT BrowserWindow::configure_view() {
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT hr = webview_->get_Settings(settings.put());
  if (SUCCEEDED(hr) && !settings) hr = E_POINTER;
  // From here each step runs only if the one before succeeded, so hr ends up holding the first
  // failure.
  if (SUCCEEDED(hr)) hr = configure_keys(*this, *settings.get());
  // The shell shows its own page for a failed load, never the engine's.
  if (SUCCEEDED(hr)) hr = settings->put_IsBuiltInErrorPageEnabled(FALSE);
  // Developer tools (F12, "Inspect") stay off unless asked for.
  if (SUCCEEDED(hr)) hr = settings->put_AreDevToolsEnabled(settings_.devtools.value_or(false) ? TRUE : FALSE);
  // No status bar (pages would set its text), no host objects.
  if (SUCCEEDED(hr)) hr = settings->put_IsStatusBarEnabled(FALSE);
  if (SUCCEEDED(hr)) hr = settings->put_AreHostObjectsAllowed(FALSE);
  if (FAILED(hr)) return hr;
  if (dark_) {
    // Older runtimes lack the default background colour; the window's own
    // dark background then has to do.
    if (auto controller2 = controller_.query<ICoreWebView2Controller2>()) {
      // COLORREF packs its channels as blue, green, red from the top byte down, so they are taken
      // out one by one; the leading 255 makes the colour opaque.
      const COLORREF colour = window_background(true);
      const HRESULT set = controller2->put_DefaultBackgroundColor(
          Color{255, GetRValue(colour), GetGValue(colour), GetBValue(colour)});
      log_if_failed(set, "cannot darken the web view's background");
      // Set only when the engine accepted the colour, so page_loaded() knows whether there is
      // anything to undo.
      dark_view_background_ = SUCCEEDED(set);
    }
  }
  return S_OK;
}

HRESULT BrowserWindow::subscribe_view_events() {
  // The one place where the concerns subscribe to the view's events. The
  // view lives no longer than this object, so their handlers can hold it.
  HRESULT hr = subscribe_navigation(*this);
  if (SUCCEEDED(hr)) hr = subscribe_bridge_channel(*this);
  if (SUCCEEDED(hr)) hr = subscribe_recovery(*this);
  if (SUCCEEDED(hr)) hr = subscribe_new_window(*this);
  if (SUCCEEDED(hr)) hr = subscribe_closing(*this);
  if (SUCCEEDED(hr)) hr = subscribe_context_menu(*this);
  if (SUCCEEDED(hr)) hr = subscribe_permissions(*this);
  if (SUCCEEDED(hr)) hr = subscribe_script_dialogs(*this);
  if (SUCCEEDED(hr)) hr = subscribe_downloads(*this);
  if (SUCCEEDED(hr)) hr = subscribe_sign_in(*this);
  if (SUCCEEDED(hr)) hr = subscribe_fullscreen(*this);
  if (SUCCEEDED(hr)) hr = subscribe_keys(*this);
  return hr;
}

void BrowserWindow::add_script(std::string source) {
  if (closed()) return;
  // Kept for the object's lifetime, because discard_view() has to give the full set to a
  // replacement view.
  all_scripts_.push_back(source);
  if (!webview_) {
    waiting_scripts_.push_back(std::move(source));
    return;
  }
  hand_over_script(source);
}

void BrowserWindow::hand_over_script(const std::string& source) {
  // Counted before the call, so no load can slip in between. With two scripts the count is 2; the
  // first confirmation leaves 1 and run_pending_loads() returns early, the second leaves 0 and
  // navigation starts. A failed script is not subtracted, but fail() blocks loading anyway.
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
  answer_pending_new_window(*this);
  // The view is tested on every round, since a call inside the loop could lead to its release.
  // Loads go out in request order, and a later one replaces whatever the earlier one was still
  // loading.
  while (!waiting_loads_.empty() && webview_) {
    Load next = std::move(waiting_loads_.front());
    waiting_loads_.pop_front();
    close_probe_overtaken(*this);
    if (next.document) {
      // Announced before the call so the tracker is ready when navigation events arrive; the
      // document is passed as text, so the engine is not given next.url. A failed call withdraws
      // the announcement.
      navigation_.tracker.expect_shell_page(next.url);
      if (const HRESULT hr = webview_->NavigateToString(win::to_utf16(*next.document).c_str()); FAILED(hr)) {
        navigation_.tracker.forget_shell_page();
        return fail("cannot show " + next.url, hr);
      }
      continue;
    }
    if (const HRESULT hr = webview_->Navigate(win::to_utf16(next.url).c_str()); FAILED(hr)) {
      return fail("cannot navigate to " + next.url, hr);
    }
  }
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

// Drops the view but keeps the window and any waiting loads, so that create_view() can be called
// again with an environment.
void BrowserWindow::discard_view() {
  // The fullscreen element went with the view; F11's fullscreen stays.
  set_page_fullscreen(false);
  if (controller_) log_if_failed(controller_->Close(), "cannot close the failed web view");
  webview_.reset();
  controller_.reset();
  environment_.reset();
  navigation_.filter.release_environment();
  // The scripts belonged to the old view. All of them are queued again, in their original order,
  // and the count restarts at 0 because on_controller_created will count each one anew.
  waiting_scripts_ = all_scripts_;
  scripts_unconfirmed_ = 0;
  navigation_.tracker = NavigationTracker{};
  // A new controller starts out visible; if the window is minimised by then, on_controller_created
  // hides it.
  view_hidden_ = false;
}

}  // namespace shell::webview2
