#pragma once
// The Windows engine: Win32 windows with WebView2 views behind the shell's
// Engine interface. It only translates: window counting, script queueing
// across threads, the bridge and fatal reports are the shell's.

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "shell/app/engine.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/loop_dispatcher.h"
#include "shell/webview2/recovery.h"
#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

// Where engine environments come from: the installed runtime, or a test's
// stand-in.
class EnvironmentSource {
 public:
  virtual ~EnvironmentSource() = default;
  // Looks for the runtime, once, before the first window is made. The
  // error is the text of the fatal report.
  virtual Result<void> find() = 0;
  // Starts creating an environment with its profile in `profile_folder`
  // (nullptr: the engine's default); the handler gets the result.
  virtual HRESULT create(const wchar_t* profile_folder,
                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) = 0;
  // Tells the user the runtime is missing (the task dialog) and returns
  // once they have read it.
  virtual void show_runtime_missing() = 0;
};

// The runtime registered with EdgeUpdate (runtime.h) and the real dialog.
std::unique_ptr<EnvironmentSource> installed_runtime();

class WebView2Engine final : public Engine {
 public:
  explicit WebView2Engine(std::unique_ptr<EnvironmentSource> source = installed_runtime());
  WebView2Engine(const WebView2Engine&) = delete;
  WebView2Engine& operator=(const WebView2Engine&) = delete;
  ~WebView2Engine() override;

  scripts::Transport bridge_transport() const override { return scripts::Transport::kWebview2; }
  Result<void> initialize(EngineEvents& events) override;
  Result<void> create_window(const WindowRequest& request) override;
  void add_document_start_script(WindowId id, std::string source) override;
  void load(WindowId id, std::string url) override;
  void replace_page(WindowId id, std::string url) override;
  void close_window(WindowId id) override;
  void ask_page_to_close(WindowId id) override;
  void evaluate_script(WindowId id, std::string source) override;
  void reply(WindowId id, BridgeMessageId message, std::string json) override;
  bool post(std::function<void()> task) override;
  bool post_after(std::chrono::milliseconds delay, std::function<void()> task) override;  // recovery.cpp
  bool hand_over_to_running_instance(std::string_view application_id) override;  // single_instance.cpp
  void run_loop() override;
  void quit() override;

  // The native window of `id`; nullptr once it is gone. For tests.
  HWND native_window(WindowId id) const;

 private:
  struct Window {
    std::unique_ptr<BrowserWindow> browser;
    std::optional<std::wstring> profile_folder;
    // Made for a page's request: its failure is no start-up failure.
    bool opened_by_page = false;
  };
  BrowserWindow* open_window(WindowId id) const;
  WindowHooks hooks_for(WindowId id);
  Result<void> create_window_for_page(const WindowRequest& request);
  void environment_ready(WindowId id, HRESULT error, ICoreWebView2Environment* environment);
  // The environment every view is made in from now on; its browser process's
  // notices subscribed (recovery.cpp).
  void adopt_environment(ICoreWebView2Environment& environment);
  // After the browser process is gone: the runtime searched again (an
  // update may have replaced it) and one new environment made for every
  // window waiting for a view (recovery.cpp).
  void make_environment_again();
  // Lets go of environment_ and its subscriptions.
  void forget_environment();
  void environment_made_again(HRESULT error, ICoreWebView2Environment* environment);
  void report_failure(WindowId id, const Error& error);
  // After a failed engine process: the view made again where needed, then
  // the shell told (recovery.cpp).
  void recover(WindowId id, ProcessLoss loss);

  std::unique_ptr<EnvironmentSource> source_;
  // The main window's profile folder: every window's views keep their data
  // there, the ones made again after a lost browser process included.
  std::optional<std::wstring> user_data_folder_;
  // The environment new views are made in; empty once its browser process
  // is gone, until the next one is made.
  ComPtr<ICoreWebView2Environment> environment_;
  // Its subscriptions, removed when it is let go of: the handlers name
  // this engine.
  ComPtr<ICoreWebView2Environment5> environment5_;
  EventRegistrationToken newer_runtime_token_{};
  EventRegistrationToken browser_exited_token_{};
  bool watching_newer_runtime_ = false;
  bool making_environment_ = false;
  // Windows whose views wait for the next environment.
  std::vector<WindowId> awaiting_environment_;

  EngineEvents* events_ = nullptr;
  bool com_initialized_ = false;
  bool runtime_found_ = false;
  bool shutting_down_ = false;
  std::optional<LoopDispatcher> dispatcher_;
  std::unique_ptr<NetworkWatch> network_watch_;
  BridgeMessageId next_message_id_ = 1;
  // Closed windows stay until the engine goes: the engine may still call
  // back into them with a view made too late.
  std::map<WindowId, Window> windows_;
  // The page's request being decided, for create_window to answer.
  ICoreWebView2NewWindowRequestedEventArgs* deciding_new_window_ = nullptr;
};

}  // namespace shell::webview2
