#pragma once
// The Linux engine's own types, shared by the files of this backend (and
// only by them): a window's record and the engine itself. Each concern the
// engine translates (navigation, new windows, downloads, …) may live in a
// file of its own that connects its signals to a window's view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/app/engine.h"
#include "shell/platform/glib/gobject_ptr.h"

namespace shell::gtk {

class GtkEngine;
struct DesktopNotifications;

// The view's current top-level load, as recovery.cpp follows it.
struct TopLevelLoad {
  std::uint64_t serial = 0;  // one more at each load's start
  bool committed = false;
  // A failure was reported for it, or its body is being checked: nothing
  // more is reported about it.
  bool settled = false;
};

struct EngineWindow {
  GtkEngine* engine = nullptr;
  WindowId id = 0;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;  // owned by the window
  glib::GObjectPtr<WebKitUserContentManager> content;
  std::map<BridgeMessageId, WebKitScriptMessageReply*> pending_replies;
  // Where reply values are made: the context the messages arrive in.
  glib::GObjectPtr<JSCContext> reply_context;
  // The window whose message handler this view's pages reach: its own, or,
  // for a view WebKit made related to an opener, the opener's channel.
  WindowId channel = 0;
  TopLevelLoad load;
  // The user's activations in the pages of this window's channel
  // (new_window.cpp): who asked for a window no request names.
  policy::UserActivations activations;
  // Cancelled when this record goes: reads begun for the window end there
  // and never reach it.
  glib::GObjectPtr<GCancellable> gone{g_cancellable_new()};

  EngineWindow() = default;
  EngineWindow(const EngineWindow&) = delete;
  EngineWindow& operator=(const EngineWindow&) = delete;
  ~EngineWindow() {
    g_cancellable_cancel(gone.get());
    for (auto& [message, reply] : pending_replies) webkit_script_message_reply_unref(reply);
  }
};

class GtkEngine final : public Engine {
 public:
  scripts::Transport bridge_transport() const override { return scripts::Transport::kWebkit; }

  Result<void> initialize(EngineEvents& events) override;
  Result<void> create_window(const WindowRequest& request) override;
  void add_document_start_script(WindowId id, std::string source) override;
  void load(WindowId id, std::string url) override;
  void replace_page(WindowId id, std::string url) override;
  void close_window(WindowId id) override;
  void ask_page_to_close(WindowId id) override;
  bool ask_page_to_leave(WindowId id) override;  // closing.cpp
  void set_window_title(WindowId id, std::string title) override;  // browser_window.cpp
  std::size_t running_downloads(WindowId id) override;  // downloads.cpp
  void cancel_downloads(WindowId id) override;  // downloads.cpp
  bool ask_close_question(WindowId id, const policy::CloseQuestion& question) override;  // downloads.cpp
  void evaluate_script(WindowId id, std::string source) override;
  void reply(WindowId id, BridgeMessageId message, std::string json) override;
  bool post(std::function<void()> task) override;
  bool post_after(std::chrono::milliseconds delay, std::function<void()> task) override;  // recovery.cpp
  bool hand_over_to_running_instance(std::string_view application_id) override;  // single_instance.cpp
  void run_loop() override;
  void quit() override;

  EngineEvents& events() { return *events_; }
  // The window's record; nullptr once it is gone.
  EngineWindow* find(WindowId id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.get();
  }
  BridgeMessageId next_message_id() { return next_message_++; }
  // The windows that are open, by id.
  std::vector<WindowId> window_ids() const;
  const std::map<WindowId, std::unique_ptr<EngineWindow>>& windows() const { return windows_; }
  // Set while WebKit's `create` signal waits for a view (new_window.cpp).
  bool answering_create = false;
  // Set while a print dialog shows (keys.cpp): one at a time.
  bool print_dialog_open = false;
  // The notifications shown on the desktop (notifications.cpp); made at
  // the first.
  std::shared_ptr<DesktopNotifications> notifications;
  // Drops a destroyed window's record.
  void forget(WindowId id) { windows_.erase(id); }

 private:
  Result<void> create_context(const WindowRequest& request);

  EngineEvents* events_ = nullptr;
  glib::GObjectPtr<WebKitWebContext> context_;
  std::map<WindowId, std::unique_ptr<EngineWindow>> windows_;
  BridgeMessageId next_message_ = 1;
};

}  // namespace shell::gtk
