#include "shell/gtk/window_bars.h"

namespace shell::gtk {
namespace {

constexpr const char* kBarsKey = "velmor-window-bars";
constexpr const char* kWindowIdKey = "velmor-window-id";

}  // namespace

WindowBars* window_bars(GtkWidget* window) {
  return window == nullptr ? nullptr : static_cast<WindowBars*>(g_object_get_data(G_OBJECT(window), kBarsKey));
}

EngineWindow* window_of_view(GtkEngine& engine, WebKitWebView* view) {
  if (view == nullptr) return nullptr;
  const auto id = static_cast<WindowId>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(view), kWindowIdKey)));
  return id == 0 ? nullptr : engine.find(id);
}

void connect_window_bars(EngineWindow& w) {
  // What the window shows (the view, or whatever already holds it) moves
  // into a column between the two bar areas.
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(w.window));
  g_object_ref(content);
  gtk_container_remove(GTK_CONTAINER(w.window), content);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  auto* bars = new WindowBars{gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)};
  gtk_box_pack_start(GTK_BOX(column), bars->prompts, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), content, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(column), bars->downloads, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(w.window), column);
  g_object_unref(content);
  g_object_set_data_full(G_OBJECT(w.window), kBarsKey, bars, [](gpointer data) { delete static_cast<WindowBars*>(data); });
  g_object_set_data(G_OBJECT(w.view), kWindowIdKey, GUINT_TO_POINTER(w.id));

  connect_downloads(w, webkit_web_view_get_context(w.view));
  connect_permissions(w);
  connect_notifications(w);
  connect_sign_in(w);
  connect_script_dialogs(w);
}

}  // namespace shell::gtk
