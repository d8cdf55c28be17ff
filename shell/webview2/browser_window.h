#pragma once
// One top-level window with a WebView2 view filling its client area: the
// native window, the view's lifecycle and the queue of scripts and loads
// waiting for it. What the view's events mean is each concern's own
// (navigation.cpp, new_window.cpp, closing.cpp, …): each subscribes itself
// once the view exists (subscribe_view_events in browser_window.cpp).

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app/config.h"
#include "shell/app/engine.h"
#include "shell/app/settings.h"
#include "shell/app/webview.h"
#include "shell/core/result.h"
#include "shell/platform/win/handles.h"
#include "shell/webview2/closing.h"
#include "shell/webview2/com.h"
#include "shell/webview2/fullscreen.h"
#include "shell/webview2/keys.h"
#include "shell/webview2/navigation.h"
#include "shell/webview2/new_window.h"
#include "shell/webview2/recovery.h"
#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

// Where a window's pages' requests (permissions, downloads, sign-in,
// dialogs) are reported; none: the runtime's defaults.
struct EngineTarget {
  EngineEvents* events = nullptr;
  WindowId id = 0;
  // Runs a task after the current engine event (dialogs are shown there).
  std::function<bool(std::function<void()>)> post;
};

// What a window reports, on the loop thread.
struct WindowHooks {
  // A top-level navigation, or one of its redirects, is about to request
  // `uri`; false cancels it.
  std::function<bool(std::string_view uri, bool is_redirect)> navigation_starting;
  std::function<void(std::string_view source, PageLoadPhase phase)> page_load;
  // A string message from the page at `sender`.
  std::function<void(std::string_view text, std::string_view sender)> web_message;
  // Setting up the view failed while the window was open.
  std::function<void(const Error&)> failed;
  // A top-level navigation to `uri` failed; the engine shows no page for it.
  std::function<void(std::string_view uri, const policy::LoadFailure&)> load_failed;
  // An engine process behind the view failed (ProcessFailed).
  std::function<void(ProcessLoss)> process_failed;
  // The native window is gone.
  std::function<void()> destroyed;
  // Something asks the window to close (WM_CLOSE, the session ending).
  std::function<void(policy::CloseCause)> close_requested;
  // A page asks for a new window (new_window.cpp). True when the shell
  // made a window of its own for it, which took over `args`.
  std::function<bool(const policy::NewWindowRequest& request, ICoreWebView2NewWindowRequestedEventArgs& args)> new_window;
  // Where the pages' other requests go.
  EngineTarget target;
};

class BrowserWindow {
 public:
  static constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
  static constexpr DWORD kExStyle = 0;

  // `settings` must outlive the window.
  BrowserWindow(const WindowSettings& settings, std::optional<WindowIcon> icon, WindowHooks hooks);
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;
  ~BrowserWindow();

  // The native window at its size, with its icon and theme, shown and
  // focused.
  Result<void> create_window();
  // Starts creating the web view in the window; later failures go to
  // hooks.failed. A view arriving after the window closed is closed.
  void create_view(ICoreWebView2Environment& environment);
  // The client size the page asked for, in DIPs (before create_window).
  void set_requested_size(std::uint32_t width, std::uint32_t height) { requested_size_ = SIZE{LONG(width), LONG(height)}; }
  // The environment the view was made in; empty before create_view.
  ICoreWebView2Environment* environment() const { return environment_.get(); }
  // Closes the native window, as the user would.
  void close();
  // Closes the native window once the current engine event has returned.
  void close_later();

  // Both wait until the view exists; loads also wait until the engine has
  // confirmed every script, so that the first document already runs them.
  void add_script(std::string source);
  void load(std::string url);
  // Shows `document` (HTML) as the page at `url`.
  void load_document(std::string url, std::string document);
  // Lets go of a view whose browser process is gone; loads and scripts wait
  // for the next create_view, which gets every script again.
  void discard_view();
  // Setting up the view failed: reported once, while the window is open.
  void fail(const std::string& what, HRESULT hr);
  // A page has loaded into the view (its background is the page's now).
  void page_loaded();
  // The window fullscreen, borderless over the monitor, or back to the
  // placement from before (fullscreen.cpp): the page's element fullscreen
  // entering or leaving, and the user's F11.
  void set_page_fullscreen(bool on);
  void toggle_fullscreen();
  bool fullscreen() const { return fullscreen_.active; }

  HWND hwnd() const { return window_; }
  // The window follows the system's theme and that theme is dark.
  bool dark() const { return dark_; }
  // The native window has been destroyed (or was never made).
  bool closed() const { return window_ == nullptr; }
  // Setting up the view failed.
  bool failed() const { return failed_; }
  const WindowSettings& settings() const { return settings_; }
  const WindowHooks& hooks() const { return hooks_; }
  // The view and its controller; nullptr until it exists and after it is
  // let go of.
  ICoreWebView2* webview() const { return webview_.get(); }
  ICoreWebView2Controller* controller() const { return controller_.get(); }

  // Each concern's state for this window.
  NavigationState& navigation() { return navigation_; }
  NewWindowAnswer& new_window() { return new_window_; }
  CloseProbe& close_probe() { return close_probe_; }
  RendererWatch& renderer() { return renderer_; }
  KeyState& keys() { return keys_; }

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  void apply_initial_size();
  void apply_size_limits(MINMAXINFO& limits) const;
  void fit_view_to_window();
  void set_view_visible(bool visible);
  void apply_theme();
  void paint_background(HDC dc) const;
  void apply_fullscreen();

  HRESULT on_controller_created(HRESULT error, ICoreWebView2Controller* controller);
  HRESULT configure_view();
  HRESULT subscribe_view_events();
  void hand_over_script(const std::string& source);
  void run_pending_loads();

  static constexpr UINT kCloseLaterMessage = WM_APP + 2;

  const WindowSettings& settings_;
  std::optional<WindowIcon> icon_table_;
  WindowHooks hooks_;
  HWND window_ = nullptr;
  win::IconHandle icon_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  ComPtr<ICoreWebView2Environment> environment_;
  std::optional<SIZE> requested_size_;
  NavigationState navigation_;
  NewWindowAnswer new_window_;
  CloseProbe close_probe_;
  RendererWatch renderer_;
  KeyState keys_;
  FullscreenState fullscreen_;
  std::vector<std::string> waiting_scripts_;  // added before the view existed
  std::vector<std::string> all_scripts_;  // for a view made again
  struct Load {
    std::string url;
    // The document itself, for the shell's own pages: WebView2 has no
    // handler for the internal scheme, and "shell:" means something else to
    // Windows, so such a page is shown from memory under its address.
    std::optional<std::string> document;
  };
  std::deque<Load> waiting_loads_;
  std::size_t scripts_unconfirmed_ = 0;
  bool failed_ = false;
  bool dark_ = false;
  bool view_hidden_ = false;
  // The view's own background is dark until a page has loaded into it and
  // painted its own (not merely a navigation ending, which a cancelled one
  // does too).
  bool dark_view_background_ = false;
};

}  // namespace shell::webview2
