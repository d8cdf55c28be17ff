// Closing a window on WebKitGTK. A close request from the window manager
// (title-bar button, Alt+F4, WM_DELETE_WINDOW) goes to the core, which
// answers with GtkEngine::close_window (at once) or ask_page_to_close.
// webkit_web_view_try_close runs the page's beforeunload handler (WebKit
// shows its own "leave?" dialog if the handler asks) and emits the view's
// "close" signal only when the page may go; staying emits nothing.

#include <glib-unix.h>

#include <csignal>
#include <vector>

#include "shell/gtk/closing.h"

namespace shell::gtk {
namespace {

// Set on the window while its page has been asked, until the next document
// commits: the view's "close" completes only a close we asked for. A page's
// own window.close() closes nothing, so that a page cannot end the app by
// itself.
constexpr const char* kCloseAskedKey = "velmor-close-asked";
// Set while the page has been asked whether it may go, without closing
// (another window's close asks every page that goes with it): the view's
// "close" is then the answer "yes", and the "leave?" dialog's "stay" the
// answer "no".
constexpr const char* kLeaveAskedKey = "velmor-leave-asked";

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  // The answer may destroy the window (and `w`) before this returns.
  w->engine->events().close_requested(w->id, policy::CloseCause::kUser);
  return TRUE;
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  if (g_object_steal_data(G_OBJECT(w->window), kLeaveAskedKey) != nullptr) {
    w->engine->events().page_answered(w->id, true);
    return;
  }
  if (g_object_get_data(G_OBJECT(w->window), kCloseAskedKey) == nullptr) return;
  gtk_widget_destroy(w->window);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) g_object_set_data(G_OBJECT(w->window), kCloseAskedKey, nullptr);
}

// The engine's own "leave?" dialog shows as before; only its answer when
// the user dismisses it without choosing (Escape) is made "stay", which
// WebKitGTK (measured with 2.50) otherwise leaves unset: sometimes the
// window closed and the page's work was lost.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
  }
  return FALSE;
}

gboolean on_session_end(gpointer data) {
  auto* engine = static_cast<GtkEngine*>(data);
  for (const WindowId id : engine->window_ids())
    engine->events().close_requested(id, policy::CloseCause::kSessionEnding);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void connect_closing(EngineWindow& w) {
  g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete_event), &w);
  g_signal_connect(w.view, "close", G_CALLBACK(on_view_close), &w);
  g_signal_connect(w.view, "load-changed", G_CALLBACK(on_load_changed), &w);
  g_signal_connect(w.view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

void watch_session_end(GtkEngine& engine) {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) g_unix_signal_add(signal_number, on_session_end, &engine);
}

void GtkEngine::ask_page_to_close(WindowId id) {
  EngineWindow* w = find(id);
  if (w == nullptr) return;
  g_object_set_data(G_OBJECT(w->window), kCloseAskedKey, GINT_TO_POINTER(1));
  webkit_web_view_try_close(w->view);
}

bool GtkEngine::ask_page_to_leave(WindowId id) {
  EngineWindow* w = find(id);
  // Gone already: the core has heard so (window_closed).
  if (w == nullptr) return true;
  g_object_set_data(G_OBJECT(w->window), kLeaveAskedKey, GINT_TO_POINTER(1));
  webkit_web_view_try_close(w->view);
  return true;
}

void page_stayed(GtkEngine& engine, WindowId id) {
  EngineWindow* w = engine.find(id);
  if (w == nullptr) return;
  // Staying ends the close asked for too: a later "leave?" is about
  // something else.
  const bool close_asked = g_object_steal_data(G_OBJECT(w->window), kCloseAskedKey) != nullptr;
  const bool leave_asked = g_object_steal_data(G_OBJECT(w->window), kLeaveAskedKey) != nullptr;
  if (close_asked || leave_asked) engine.events().page_answered(id, false);
}

std::vector<WindowId> GtkEngine::window_ids() const {
  std::vector<WindowId> ids;
  for (const auto& [id, window] : windows_) ids.push_back(id);
  return ids;
}

}  // namespace shell::gtk
