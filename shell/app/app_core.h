#pragma once
// The engine-independent shell, written once over the Engine interface
// (engine.h). It routes: an engine event arrives, the core asks the policy
// (shell/policy) or the application's hooks, and tells the engine what to
// do. Window lifecycle and exit, script queueing across threads, the bridge
// and its replies, page-load notices and fatal reports live here; what is
// decided lives in shell/policy, the shell's page texts in shell/pages and
// each window's way back after a failure in Recovery.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/app/config.h"
#include "shell/app/description.h"
#include "shell/app/engine.h"
#include "shell/app/permission_store.h"
#include "shell/app/recovery.h"
#include "shell/policy/top_level_navigation.h"
#include "shell/bridge/bridge.h"
#include "shell/registry/service_registry.h"
#include "shell/scripts/page_scripts.h"

namespace shell {

// Who made a bridge call, as the engine reports it.
using BridgeCaller = bridge::Caller;

class AppCore final : public EngineEvents {
 public:
  // How a fatal error ends the process; tests replace it.
  using FatalHandler = std::function<void(std::string_view message)>;

  AppCore(AppDescription description, AppConfig config);
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;
  ~AppCore() override;

  // Draws the bridge's run key and initialises the plug-ins in the order
  // they were added.
  Result<void> build();

  // Prepares `engine` on the calling thread, creates every window whose
  // create-at-start flag is set once the loop runs, and delivers events
  // until the last window has closed. Returns an error only when the loop
  // cannot be prepared. The engine must outlive the core's use of it.
  Result<void> run(Engine& engine);

  void set_fatal_handler(FatalHandler handler) { fatal_ = std::move(handler); }
  // The clock of the crash-loop rule and of repeated close requests; tests
  // replace it.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void set_clock(Clock clock) { clock_ = std::move(clock); }

  const AppConfig& config() const { return config_; }
  const Settings& settings() const { return config_.settings; }
  ServiceRegistry& services() { return services_; }

  // Where a window's web view starts: its external or custom-scheme address,
  // or its application path resolved against the front-end location.
  Result<std::string> start_address(const WindowSettings& window) const;

  // Scripts for every page, in injection order: the bridge, then the
  // shell's drag-region script, then the plug-ins' scripts.
  std::vector<std::string> page_scripts(scripts::Transport transport) const;

  // The profile folder of a window: its own data directory, or the
  // application identifier inside the user's local data folder. Fails when
  // the folder cannot be created or written.
  Result<std::optional<std::string>> profile_folder(const WindowSettings& window) const;

  // Creates one window with its web view on the loop thread and starts its
  // first load.
  Result<void> create_window(const WindowSettings& window);

  const policy::Site& site() const { return description_.site(); }

  // The number of windows that are open.
  std::size_t open_windows() const { return open_windows_; }

  // The hooks' view of a window; nullptr for an unknown id.
  WebView* view(WindowId id);

  // A top-level load of `view` started or finished at `source`. Sources that
  // do not parse as absolute URLs raise no notice. The application's hook
  // runs first, then the plug-ins' hooks under their lock.
  void notify_page_load(WebView& view, std::string_view source, PageLoadPhase phase);

  // One message from a page. Returns the reply text to send back, or
  // nothing when the message gets no answer at all.
  std::optional<std::string> handle_bridge_message(std::string_view message, const BridgeCaller& caller);

  // EngineEvents
  NavigationDecision navigation_requested(WindowId id, const NavigationStart& start) override;
  void navigation_refused(WindowId id, const NavigationStart& start) override;
  NavigationDecision response_started(WindowId id, const NavigationStart& start) override;
  NavigationDecision navigation_failed(WindowId id, std::string_view url) override;
  void page_load(WindowId id, std::string_view source, PageLoadPhase phase) override;
  void bridge_message(WindowId id, BridgeMessageId message, std::string_view text,
                      std::string_view sender_url) override;
  NewWindowDecision new_window_requested(WindowId opener, const policy::NewWindowRequest& request) override;
  void window_failed(WindowId id, const Error& error) override;
  void window_closed(WindowId id) override;
  void close_requested(WindowId id, policy::CloseCause cause) override;
  void page_answered(WindowId id, bool may_leave) override;
  bool reload_requested(WindowId id) override;
  void close_question_answered(WindowId id, bool close) override;
  void page_title_changed(WindowId id, std::string_view title) override;
  policy::PrintOutcome print_requested(WindowId id, policy::PrintSource source, std::string_view requester_url,
                                       bool dialog_open) override;
  std::optional<InternalResource> internal_resource(std::string_view path) override;
  void load_failed(WindowId id, std::string_view url, const policy::LoadFailure& failure) override;
  void page_process_gone(WindowId id) override;
  void network_available() override;
  policy::DownloadDecision download_starting(WindowId id, const DownloadStart& start) override;
  PermissionDecision permission_requested(WindowId id, policy::PermissionKind kind,
                                          std::string_view requester_url) override;
  void permission_answered(WindowId id, policy::PermissionKind kind, bool allowed) override;
  policy::AnsweredOrigins answered_origins(policy::PermissionKind kind) override;
  policy::AuthenticationOutcome authentication_requested(WindowId id, policy::AuthenticationKind kind,
                                                         std::string_view server_url) override;
  void certificate_failed(WindowId id, std::string_view url) override;
  policy::ScriptDialogDecision script_dialog(WindowId id, policy::ScriptDialogKind kind,
                                            std::string_view requester_url) override;

 private:
  class CoreWebView;

  bool view_is_open(WindowId id) const;
  bool on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }
  void create_windows_at_start();
  void report_fatal(std::string_view message);
  // Makes a window with its view and its document-start scripts: a window
  // of the settings, or one a page of `opener` asked for.
  Result<WindowId> open_view(const WindowSettings& window, std::optional<WindowId> opener,
                             std::optional<std::uint32_t> width, std::optional<std::uint32_t> height);
  // The top-level navigation table (policy/top_level_navigation.h) with the
  // application's guard.
  NavigationDecision decide_top_level(WindowId id, policy::TopLevelStage stage, std::string_view url);
  // Loads `address` in window `id` once the current engine event is over.
  void load_after_event(WindowId id, std::string address);
  // Closes window `id` once the current engine event has returned.
  void close_after_event(WindowId id);
  void show_shell_page(WindowId id, std::string_view path, std::string page);
  void retry_now(WindowId id);
  void start_retry(WindowId id, std::string target);
  // `id` and the open windows that close with it: those its pages opened,
  // and theirs.
  std::vector<WindowId> taken_with(WindowId id) const;
  // Lets the pages of `id` and of the windows closing with it have their say.
  void ask_pages_to_close(WindowId id);
  // Carries out the close sequence's next step.
  void follow_close(policy::CloseSequence::Next next);
  // Who is behind a document or server address; kOther for a closed window.
  policy::Requester requester(WindowId id, std::string_view address) const;

  AppDescription description_;
  AppConfig config_;
  ServiceRegistry services_;
  std::unique_ptr<bridge::CommandTable> commands_;
  std::unique_ptr<bridge::Bridge> bridge_;
  std::string run_key_;
  std::mutex plugin_hooks_mutex_;
  FatalHandler fatal_;

  Engine* engine_ = nullptr;
  std::thread::id loop_thread_;
  std::map<WindowId, std::unique_ptr<CoreWebView>> views_;
  WindowId next_window_id_ = 1;
  std::size_t open_windows_ = 0;
  // The shell's own pages by path: fixed ones made at build, the latest of
  // each recovery page (one window shows it at a time).
  std::map<std::string, std::string, std::less<>> shell_pages_;
  Clock clock_ = [] { return std::chrono::steady_clock::now(); };
  // Closing a window that takes others: their pages asked in turn
  // (policy::CloseSequence); `closing_root_` is the window closed.
  std::optional<policy::CloseSequence> closing_;
  WindowId closing_root_ = 0;
  // The answers to the home site's permission prompts, in the first
  // window's profile.
  std::unique_ptr<PermissionStore> permissions_;
};

}  // namespace shell
