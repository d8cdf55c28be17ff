#pragma once
// The seam between the shell and a browser engine: the few primitives a
// backend provides (Engine) and the events it reports back (EngineEvents).
// Everything else the shell does — window lifecycle and exit, script
// queueing across threads, the bridge and its replies, page-load notices,
// fatal reports — is written once over this interface (app_core.h), and
// every answer comes from shell/policy.
//
// Each backend (shell/gtk, shell/webview2) translates one concern per file,
// with the same file name in both; its README maps its engine's events to
// these:
//
//   concern           events and calls
//   ----------------  ----------------------------------------------------------
//   <backend>_engine  Engine: initialize, create_window, load, post, run_loop, quit
//   browser_window    the native window and its view: size, icon, theme, lifecycle,
//                     page_title_changed, set_window_title
//   navigation        navigation_requested, navigation_refused, response_started,
//                     navigation_failed, page_load, internal_resource; frames'
//                     navigations (policy/frame_navigation.h); replace_page
//   new_window        new_window_requested
//   bridge_channel    bridge_message, reply, add_document_start_script,
//                     evaluate_script
//   downloads         download_starting
//   permissions       permission_requested, permission_answered
//   sign_in           authentication_requested, certificate_failed
//   script_dialogs    script_dialog, print_requested
//   context_menu      the entries kept (policy/context_menu.h)
//   keys              the browser keys (policy/keys.h)
//   closing           close_requested, close_window, ask_page_to_close,
//                     ask_page_to_leave, page_answered
//   downloads         running_downloads, cancel_downloads, ask_close_question,
//                     close_question_answered (closing while downloads run)
//   recovery          load_failed, page_process_gone, network_available, post_after
//   single_instance   hand_over_to_running_instance
//   profile           the engine's own folders in the profile, checked before it starts
//
// Threading: every call and every event happens on the event-loop thread,
// except Engine::post, which may be called from any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/app/config.h"
#include "shell/app/settings.h"
#include "shell/app/webview.h"
#include "shell/core/result.h"
#include "shell/policy/authentication.h"
#include "shell/policy/close_request.h"
#include "shell/policy/downloads.h"
#include "shell/policy/load_failure.h"
#include "shell/policy/new_window.h"
#include "shell/policy/permissions.h"
#include "shell/policy/script_dialogs.h"
#include "shell/scripts/page_scripts.h"

namespace shell {

// Names one window with its web view for the life of the process.
using WindowId = std::uint32_t;
// Names one bridge message of one window, so that a reply finds its caller.
using BridgeMessageId = std::uint64_t;

// Everything an engine needs to create a window with its web view.
struct WindowRequest {
  WindowId id = 0;
  const WindowSettings* settings = nullptr;  // lives as long as the shell
  // The profile folder (cookies, storage, cache), already checked usable;
  // nullopt when the system names no per-user folder: the engine chooses.
  std::optional<std::string> profile_folder;
  // Checked to hold width × height × 4 bytes.
  std::optional<WindowIcon> icon;
  // The application identifier; desktops group windows by it.
  std::string application_id;
  // The name the user knows the application by ("Velmor"): what the desktop
  // shows as the sender of its notifications.
  std::string product_name;
  // The home site, for an engine that applies its rules itself (the Linux
  // engine's web-process module); lives as long as the shell.
  const policy::Site* site = nullptr;
  // Set for a window a page of `opener` asked for: the engine makes its view
  // the one it hands back for that request (related to the opener's, so
  // that window.opener works) and loads the requested address itself.
  std::optional<WindowId> opener;
  // The size the request's features asked for; the settings' otherwise.
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
};

// What the engine does with a new-window request: nothing of its own in any
// case; for a window, it hands back the view of `window`, which the core
// has just created with WindowRequest::opener set.
struct NewWindowDecision {
  std::optional<WindowId> window;
};

// A top-level navigation as the engine reports it (see the navigation
// events of EngineEvents for when).
struct NavigationStart {
  std::string_view url;
  bool is_redirect = false;
  // Whether the window's top-level document asked for it. Only an address
  // no engine loads (mailto:, tel:, …) may come from a frame: an engine
  // reports those for every frame and says which one asked, so that a
  // frame's can be refused alone.
  bool is_main_frame = true;
};

// A document the shell serves itself under its internal scheme.
struct InternalResource {
  std::span<const std::uint8_t> content;
  std::string_view mime_type;
};

// A download about to be saved. `requester_url` is the document that started
// it as far as the engine can tell, "" when it cannot.
struct DownloadStart {
  std::string_view requester_url;
  std::string_view url;
  std::string_view suggested_name;
};

// What to do with a permission request, and what a prompt for it says.
struct PermissionDecision {
  policy::PermissionOutcome outcome = policy::PermissionOutcome::kDeny;
  std::string prompt;  // set for kAsk
};

class EngineEvents {
 public:
  virtual ~EngineEvents() = default;

  // Window `id`'s top-level navigation, at each stage an engine can report
  // it (policy/top_level_navigation.h has the table). What has reached the
  // network by then differs per engine:
  // - Linux (WebKitGTK): the engine's web-process module decides each
  //   top-level document request with Site::may_load_at_top_level before it
  //   is sent, and reports those it refused (navigation_refused). Nothing of
  //   a refused navigation is sent: no request, no cookie, no Referer, no
  //   form body (a name lookup or an idle connection opened ahead of time
  //   may remain). Responses of top-level documents are decided again
  //   (response_started), before anything of them is shown.
  // - Windows (WebView2): decided at NavigationStarting
  //   (navigation_requested), which the engine raises before it requests
  //   the address, but its documentation does not promise that a cancelled
  //   navigation sent nothing. The backend therefore also answers locally
  //   (an empty 204) the engine's next document request for exactly the
  //   cancelled address, within seconds of the cancel: when the engine asks
  //   after the cancel, the request does not leave the machine. It cannot
  //   tell a frame's document request from the top level's, so a frame of
  //   the same address at the same moment can get that empty answer
  //   instead; a request the engine sent before raising NavigationStarting,
  //   or one it does not report (redirect hops may not be), is beyond the
  //   backend's reach.
  //
  // About to request `start.url`, each redirect included (and, for
  // addresses no engine loads, a frame's navigation: see
  // NavigationStart::is_main_frame). kCancel leaves the current document as
  // it was.
  virtual NavigationDecision navigation_requested(WindowId id, const NavigationStart& start) = 0;
  // The engine's own gate already stopped it before anything was sent; the
  // shell may still hand the address over, or show its own page.
  virtual void navigation_refused(WindowId id, const NavigationStart& start) = 0;
  // The top-level document's response arrived from `start.url`
  // (`is_redirect`: another address than the one requested); nothing of it
  // is shown yet. kCancel drops it.
  virtual NavigationDecision response_started(WindowId id, const NavigationStart& start) = 0;
  // The load of `url` failed before any response. kAllow: the failure is
  // the window's to report (load_failed); kCancel: nothing is shown.
  virtual NavigationDecision navigation_failed(WindowId id, std::string_view url) = 0;
  // The top-level document of window `id` started (committed) or finished
  // loading; `source` is the view's address as the engine reports it.
  virtual void page_load(WindowId id, std::string_view source, PageLoadPhase phase) = 0;
  // A string message from the top-level document at `sender_url`. Answered
  // with Engine::reply, or never.
  virtual void bridge_message(WindowId id, BridgeMessageId message, std::string_view text,
                              std::string_view sender_url) = 0;
  // A page of window `opener` asks for a new window. Called before the engine
  // creates anything or sends any request for it.
  virtual NewWindowDecision new_window_requested(WindowId opener, const policy::NewWindowRequest& request) = 0;
  // Setting up window `id` failed after create_window had returned.
  virtual void window_failed(WindowId id, const Error& error) = 0;
  // Window `id` is gone; no event names it again.
  virtual void window_closed(WindowId id) = 0;
  // Something asks window `id` to close; answered with Engine::close_window
  // or Engine::ask_page_to_close.
  virtual void close_requested(WindowId id, policy::CloseCause cause) = 0;
  // Someone asks for the print dialog of window `id`: the user (a key) or
  // the page at `requester_url`; `dialog_open`: one is showing already.
  virtual policy::PrintOutcome print_requested(WindowId id, policy::PrintSource source,
                                               std::string_view requester_url, bool dialog_open) {
    (void)id;
    (void)source;
    (void)requester_url;
    (void)dialog_open;
    return policy::PrintOutcome::kIgnore;
  }
  // The title of window `id`'s top-level document changed ("" for none).
  virtual void page_title_changed(WindowId id, std::string_view title) {
    (void)id;
    (void)title;
  }
  // The page of window `id`, asked by Engine::ask_page_to_leave, may go
  // (its beforeunload handler and the user agreed) or stays.
  virtual void page_answered(WindowId id, bool may_leave) {
    (void)id;
    (void)may_leave;
  }
  // The user asks to reload window `id` (a key, the context menu). True
  // when the shell took care of it (its own page retries the site); false:
  // the engine reloads as usual.
  virtual bool reload_requested(WindowId id) {
    (void)id;
    return false;
  }
  // The user answered Engine::ask_close_question for window `id`: close
  // (cancelling the downloads) or keep the window open.
  virtual void close_question_answered(WindowId id, bool close) {
    (void)id;
    (void)close;
  }
  // The content of `path` under the internal scheme, if the shell has it.
  virtual std::optional<InternalResource> internal_resource(std::string_view path) = 0;
  // A top-level load of window `id` to `url` failed, or answered with
  // nothing to show; the engine shows no page of its own for it.
  virtual void load_failed(WindowId id, std::string_view url, const policy::LoadFailure& failure) = 0;
  // The process behind window `id`'s page is gone (and, where the engine
  // had to, the view was made again): the view shows nothing until a load.
  virtual void page_process_gone(WindowId id) = 0;
  // The system reports a usable network connection (again).
  virtual void network_available() = 0;

  // Requests made through the engine, each decided by shell/policy. Where a
  // request names a document or server by address, "" means the engine
  // could not say, which is never the home site.
  virtual policy::DownloadDecision download_starting(WindowId id, const DownloadStart& start) = 0;
  virtual PermissionDecision permission_requested(WindowId id, policy::PermissionKind kind,
                                                  std::string_view requester_url) = 0;
  // The user answered the engine's prompt for a kAsk decision.
  virtual void permission_answered(WindowId id, policy::PermissionKind kind, bool allowed) = 0;
  // The user's remembered answer for `kind`, as the origins it covers: for
  // an engine that lets pages read an answer before they ask.
  virtual policy::AnsweredOrigins answered_origins(policy::PermissionKind kind) = 0;
  virtual policy::AuthenticationOutcome authentication_requested(WindowId id, policy::AuthenticationKind kind,
                                                                 std::string_view server_url) = 0;
  // A top-level load of `url` failed its certificate check; the engine has
  // refused it and shows nothing of it. The core shows its own page.
  virtual void certificate_failed(WindowId id, std::string_view url) = 0;
  virtual policy::ScriptDialogDecision script_dialog(WindowId id, policy::ScriptDialogKind kind,
                                                     std::string_view requester_url) = 0;
};

class Engine {
 public:
  virtual ~Engine() = default;

  // How this engine's pages reach the bridge.
  virtual scripts::Transport bridge_transport() const = 0;

  // Prepares the event loop on the calling thread, which becomes the
  // loop thread; events go to `events` from now on.
  [[nodiscard]] virtual Result<void> initialize(EngineEvents& events) = 0;
  // Creates and shows a window with its web view. Engines that finish the
  // view later report a failure through EngineEvents::window_failed.
  [[nodiscard]] virtual Result<void> create_window(const WindowRequest& request) = 0;
  // A script every top-level document of the window runs at document start,
  // in the order added. Added before the first load, it is in force for it.
  virtual void add_document_start_script(WindowId id, std::string source) = 0;
  // Starts a top-level navigation (which raises navigation_requested too).
  virtual void load(WindowId id, std::string url) = 0;
  // Loads `url` in place of the current document, whatever that document's
  // scripts do: they can neither stop nor delay it.
  virtual void replace_page(WindowId id, std::string url) = 0;
  // Closes the window (window_closed follows).
  virtual void close_window(WindowId id) = 0;
  // Closes the window once the page's beforeunload handler (and the user,
  // if it asks them) agrees, and then window_closed follows; when the page
  // stays, nothing happens.
  virtual void ask_page_to_close(WindowId id) = 0;
  // Sets the window's title bar text.
  virtual void set_window_title(WindowId id, std::string title) {
    (void)id;
    (void)title;
  }
  // Asks the page the same question without closing anything: the answer
  // comes as EngineEvents::page_answered. An engine that cannot ask
  // without closing returns false, and nothing follows.
  [[nodiscard]] virtual bool ask_page_to_leave(WindowId id) {
    (void)id;
    return false;
  }
  // Downloads still running that window `id`'s bar shows.
  virtual std::size_t running_downloads(WindowId id) {
    (void)id;
    return 0;
  }
  // Cancels them.
  virtual void cancel_downloads(WindowId id) { (void)id; }
  // Shows `question` over window `id`; the answer comes as
  // EngineEvents::close_question_answered. False when it cannot be shown.
  [[nodiscard]] virtual bool ask_close_question(WindowId id, const policy::CloseQuestion& question) {
    (void)id;
    (void)question;
    return false;
  }
  // Runs a script in the current top-level document; the result is dropped
  // and failures are at most logged.
  virtual void evaluate_script(WindowId id, std::string source) = 0;
  // Answers one bridge message with the reply's JSON text.
  virtual void reply(WindowId id, BridgeMessageId message, std::string json) = 0;
  // Runs `task` on the loop thread after the current event; callable from
  // any thread. False when it could not be queued.
  [[nodiscard]] virtual bool post(std::function<void()> task) = 0;
  // Runs `task` on the loop thread once `delay` has passed; loop thread
  // only. False when it could not be scheduled.
  [[nodiscard]] virtual bool post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Makes this process the user's one instance of `application_id`. When
  // another process already is, asks it to show its window (un-minimised,
  // raised) and returns true: this one then ends without a window. Where the
  // system offers no way to tell, returns false.
  [[nodiscard]] virtual bool hand_over_to_running_instance(std::string_view application_id) = 0;
  // Delivers events until quit() is called.
  virtual void run_loop() = 0;
  virtual void quit() = 0;
};

// The platform's engine (shell/gtk or shell/webview2), chosen at link time.
std::unique_ptr<Engine> make_platform_engine();

}  // namespace shell
