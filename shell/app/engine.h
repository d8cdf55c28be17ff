#pragma once
// The seam between the shell and a browser engine: the few primitives a
// backend provides (Engine) and the events it reports back (EngineEvents).
// Everything else the shell does — window lifecycle and exit, script
// queueing across threads, the bridge and its replies, page-load notices,
// fatal reports — is written once over this interface (shell_core.h).
//
// Threading: every call and every event happens on the event-loop thread,
// except Engine::post, which may be called from any thread.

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
};

// A top-level navigation (or one of its redirects) the engine asks about;
// EngineEvents::navigation_starting says what may have been sent by then.
struct NavigationStart {
  std::string_view url;
  bool is_redirect = false;
};

// A document the shell serves itself under its internal scheme.
struct InternalResource {
  std::span<const std::uint8_t> content;
  std::string_view mime_type;
};

class EngineEvents {
 public:
  virtual ~EngineEvents() = default;

  // Whether a top-level navigation of window `id` to `start.url` may go
  // on; asked again for each redirect. A cancelled navigation leaves the
  // current document as it was. What reaches the network before the cancel takes
  // effect differs by engine:
  //  - WebKitGTK: an address the engine loads is decided at its response,
  //    the first point where WebKit names the frame: the request (cookies,
  //    a form's body) has reached the server; nothing of the response is
  //    parsed, run or shown. Addresses it cannot load (mail, phone, other
  //    schemes) are decided before anything is sent.
  //  - WebView2: the decision is taken at NavigationStarting, which the
  //    engine raises before it requests the address, but its documentation
  //    does not promise that a cancelled navigation sent nothing. The
  //    backend therefore also answers locally (an empty 204) the engine's
  //    next document request for exactly the cancelled address, within
  //    seconds of the cancel: when the engine asks after the cancel, the
  //    request does not leave the machine. It cannot tell a frame's document
  //    request from the top level's, so a frame of the same address at the
  //    same moment can get that empty answer instead; a request the engine
  //    sent before raising NavigationStarting, or one it does not report
  //    (redirect hops may not be), is beyond the backend's reach.
  virtual NavigationDecision navigation_starting(WindowId id, const NavigationStart& start) = 0;
  // The top-level document of window `id` started (committed) or finished
  // loading; `source` is the view's address as the engine reports it.
  virtual void page_load(WindowId id, std::string_view source, PageLoadPhase phase) = 0;
  // A string message from the top-level document at `sender_url`. Answered
  // with Engine::reply, or never.
  virtual void bridge_message(WindowId id, BridgeMessageId message, std::string_view text,
                              std::string_view sender_url) = 0;
  // Setting up window `id` failed after create_window had returned.
  virtual void window_failed(WindowId id, const Error& error) = 0;
  // Window `id` is gone; no event names it again.
  virtual void window_closed(WindowId id) = 0;
  // The content of `path` under the internal scheme, if the shell has it.
  virtual std::optional<InternalResource> internal_resource(std::string_view path) = 0;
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
  // Starts a top-level navigation (which raises navigation_starting too).
  virtual void load(WindowId id, std::string url) = 0;
  // Loads `url` in place of the current document, whatever that document's
  // scripts do: they can neither stop nor delay it.
  virtual void replace_page(WindowId id, std::string url) = 0;
  // Runs a script in the current top-level document; the result is dropped
  // and failures are at most logged.
  virtual void evaluate_script(WindowId id, std::string source) = 0;
  // Answers one bridge message with the reply's JSON text.
  virtual void reply(WindowId id, BridgeMessageId message, std::string json) = 0;
  // Runs `task` on the loop thread after the current event; callable from
  // any thread. False when it could not be queued.
  [[nodiscard]] virtual bool post(std::function<void()> task) = 0;
  // Delivers events until quit() is called.
  virtual void run_loop() = 0;
  virtual void quit() = 0;
};

// The platform's engine (shell/gtk or shell/webview2), chosen at link time.
std::unique_ptr<Engine> make_platform_engine();

}  // namespace shell
