#pragma once
// One top-level window with a WebView2 view filling its client area, and the
// loop's dispatcher for work posted from other threads.

#include <windows.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/app/config.h"
#include "shell/app/engine.h"
#include "shell/app/settings.h"
#include "shell/app/webview.h"
#include "shell/core/result.h"
#include "shell/platform/win/handles.h"
#include "shell/webview2/navigation_tracker.h"
#include "shell/webview2/recovery.h"
#include "shell/webview2/request_filter.h"
#include "shell/webview2/page_grants.h"
#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

// Runs closures on the event-loop thread (a message-only window).
class LoopDispatcher {
 public:
  static Result<LoopDispatcher> create();
  LoopDispatcher(LoopDispatcher&& other) noexcept : window_(std::exchange(other.window_, nullptr)) {}
  LoopDispatcher(const LoopDispatcher&) = delete;
  LoopDispatcher& operator=(const LoopDispatcher&) = delete;
  ~LoopDispatcher();

  // Queues `task`; false when it could not be queued. Any thread.
  bool post(std::function<void()> task) const;

 private:
  explicit LoopDispatcher(HWND window) : window_(window) {}
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HWND window_;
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
  // A page asks for a new window (page_requests.cpp). True when the shell
  // made a window of its own for it, which took over `args`.
  std::function<bool(const policy::NewWindowRequest& request, ICoreWebView2NewWindowRequestedEventArgs& args)> new_window;
  // Where the pages' other requests (permissions, downloads, dialogs, …) go
  // (page_grants.cpp).
  PageGrantTarget grants;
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
  // Makes this window's view the answer to a page's new-window request
  // (before create_view): the engine waits, under the request's deferral,
  // until the view has every script, then navigates it itself.
  HRESULT answer_new_window_request(ICoreWebView2NewWindowRequestedEventArgs& args);
  // The client size the page asked for, in DIPs (before create_window).
  void set_requested_size(std::uint32_t width, std::uint32_t height) { requested_size_ = SIZE{LONG(width), LONG(height)}; }
  // The environment the view was made in; empty before create_view.
  ICoreWebView2Environment* environment() const { return environment_.get(); }
  // Closes the native window, as the user would.
  void close();

  // Both wait until the view exists; loads also wait until the engine has
  // confirmed every script, so that the first document already runs them.
  void add_script(std::string source);
  void load(std::string url);
  // Shows `document` (HTML) as the page at `url`.
  void load_document(std::string url, std::string document);
  // Runs a script now, result discarded; without a view it is dropped.
  void execute_script(const std::string& source);
  // Sends a JSON message to the page.
  void post_json(const std::string& json);
  // Lets go of a view whose browser process is gone; loads and scripts wait
  // for the next create_view, which gets every script again.
  void discard_view();

  // Destroys the window once its page agreed to be unloaded
  // (close_by_page.cpp).
  void ask_page_to_close();

  HWND hwnd() const { return window_; }
  // The window follows the system's theme and that theme is dark.
  bool dark() const { return dark_; }
  // The native window has been destroyed (or was never made).
  bool closed() const { return window_ == nullptr; }

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  void apply_initial_size();
  void apply_size_limits(MINMAXINFO& limits) const;
  void fit_view_to_window();
  void set_view_visible(bool visible);
  void apply_theme();
  void paint_background(HDC dc) const;

  HRESULT on_controller_created(HRESULT error, ICoreWebView2Controller* controller);
  HRESULT configure_view();
  HRESULT subscribe_events();
  void hand_over_script(const std::string& source);
  void run_pending_loads();
  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs& args);
  HRESULT on_content_loading(ICoreWebView2ContentLoadingEventArgs& args);
  HRESULT on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs& args);
  std::optional<std::string> view_source();
  void page_loaded();
  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs& args);
  // page_requests.cpp: new windows, frames, launches, the context menu,
  // window.close().
  HRESULT configure_page_requests(ICoreWebView2Settings& settings);
  HRESULT subscribe_page_requests();
  HRESULT on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs& args);
  void answer_pending_new_window();
  // The window went before its view was ready: the request gets no window.
  void release_new_window_request();
  void fail(const std::string& what, HRESULT hr);
  // The close probe's navigation (close_by_page.cpp): true when the event
  // was the probe's, which nobody else is to see.
  bool close_probe_starting(std::wstring_view uri, ICoreWebView2NavigationStartingEventArgs& args);
  bool close_probe_completed(ICoreWebView2NavigationCompletedEventArgs* args);

  static constexpr const wchar_t* kCloseProbeAddress = L"about:blank";
  static constexpr UINT kCloseAgreedMessage = WM_APP + 2;
  enum class CloseProbe { kNone, kRequested, kStarted };
  CloseProbe close_probe_ = CloseProbe::kNone;
  UINT64 close_probe_navigation_ = 0;

  const WindowSettings& settings_;
  std::optional<WindowIcon> icon_table_;
  WindowHooks hooks_;
  HWND window_ = nullptr;
  win::IconHandle icon_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  ComPtr<ICoreWebView2Environment> environment_;
  std::optional<SIZE> requested_size_;
  // The request this window answers, held until its view is ready.
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs> new_window_args_;
  ComPtr<ICoreWebView2Deferral> new_window_deferral_;
  // Made for a page's request: window.close() may close it.
  bool opened_by_page_ = false;
  RequestFilter request_filter_;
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
  // Which navigation events count, and the shell's own page among them.
  NavigationTracker navigation_;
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
