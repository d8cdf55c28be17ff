#pragma once
// One top-level window with a WebView2 view filling its client area.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/app/config.h"
#include "shell/app/webview.h"
#include "shell/core/result.h"
#include "shell/webview2/webview2_api.h"
#include "shell/webview2/window_icon.h"

namespace shell::webview2 {

// What a window needs from the shell, in engine terms.
class EngineClient {
 public:
  virtual ~EngineClient() = default;
  virtual ServiceRegistry& services() = 0;
  // Scripts for every document, in injection order.
  virtual std::vector<std::string> page_scripts() = 0;
  virtual void page_load(WebView& view, std::string_view source, PageLoadPhase phase) = 0;
  // One message from a page; the reply's JSON text, if any.
  virtual std::optional<std::string> web_message(WebView& view, std::string_view message,
                                                 std::string_view page_url) = 0;
};

// A window as the backend creates it. Sizes are logical pixels.
struct WindowOptions {
  std::string label;
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::wstring start_url;
  std::optional<std::wstring> data_folder;  // nullopt: the engine's default
  std::optional<WindowIcon> icon;
  bool zoom_hotkeys_enabled = false;
  bool devtools = false;
  // Title bar and first paint follow the user's light or dark apps theme.
  bool follow_system_theme = true;
};

// Runs closures on the event-loop thread (a message-only window).
class LoopDispatcher {
 public:
  static Result<LoopDispatcher> create();
  LoopDispatcher(LoopDispatcher&& other) noexcept : window_(std::exchange(other.window_, nullptr)) {}
  LoopDispatcher(const LoopDispatcher&) = delete;
  LoopDispatcher& operator=(const LoopDispatcher&) = delete;
  ~LoopDispatcher();

  // Queues `task`; false when it could not be queued.
  bool post(std::function<void()> task) const;

 private:
  explicit LoopDispatcher(HWND window) : window_(window) {}
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HWND window_;
};

class BrowserWindow final : public WebView {
 public:
  static constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
  static constexpr DWORD kExStyle = 0;

  struct Hooks {
    std::function<void(const Error&)> fail;  // setting up the view failed
    std::function<void()> destroyed;        // the native window is gone
  };

  BrowserWindow(WindowOptions options, EngineClient& client, const LoopDispatcher& dispatcher, Hooks hooks);
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;
  ~BrowserWindow() override;

  // The native window at its size, with its icon, shown and focused.
  Result<void> create_window();
  // Starts creating the web view in the window; later failures go to
  // hooks.fail.
  void create_view(ICoreWebView2Environment& environment);

  HWND hwnd() const { return window_; }

  // WebView
  std::string_view label() const override { return options_.label; }
  std::string_view window_label() const override { return options_.label; }
  ServiceRegistry& services() override { return client_.services(); }
  Result<void> evaluate_script(std::string script) override;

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
  HRESULT subscribe_events();
  HRESULT add_page_scripts_then_navigate();
  void navigate();
  void report_page_load(PageLoadPhase phase);
  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs& args);
  Result<void> execute_script(const std::string& script);
  void fail(const std::string& what, HRESULT hr);

  WindowOptions options_;
  EngineClient& client_;
  const LoopDispatcher& dispatcher_;
  Hooks hooks_;
  const DWORD loop_thread_;
  HWND window_ = nullptr;
  IconHandle icon_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  std::size_t scripts_pending_ = 0;
  bool failed_ = false;
  bool dark_ = false;
  bool view_hidden_ = false;
  // The view's own background is dark until the first page has loaded
  // and painted its own.
  bool dark_view_background_ = false;
};

}  // namespace shell::webview2
