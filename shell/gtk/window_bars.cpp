/*
 * Puts a window's content into a column between bar areas and moves the keyboard between the bars
 * and the view. connect_window_bars has to run first: it hangs the WindowBars on the window and
 * the window's id on the view, and the two lookups read them back. focus_next_pane keeps no record
 * of the current pane but works it out on each call from the focused widget and the bars then
 * visible.
 */
#include "shell/gtk/window_bars.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace shell::gtk {
namespace {

constexpr const char* kBarsKey = "velmor-window-bars";
constexpr const char* kWindowIdKey = "velmor-window-id";

// Frees the list cells only; the widgets they point to stay the container's.
struct GListFree {
  void operator()(GList* list) const { g_list_free(list); }
};
using GListPtr = std::unique_ptr<GList, GListFree>;

// Each bar shown, in F6 order.
std::vector<GtkWidget*> shown_bars(const WindowBars& bars) {
  std::vector<GtkWidget*> shown;
  for (GtkWidget* area : {bars.prompts, bars.find, bars.downloads}) {
    // gtk_widget_get_visible reads a widget's own flag, not its parents', so without this test the
    // bars of a hidden area would still count as shown.
    if (area == nullptr || !gtk_widget_get_visible(area)) continue;
    GListPtr children(gtk_container_get_children(GTK_CONTAINER(area)));
    for (GList* child = children.get(); child != nullptr; child = child->next) {
      auto* bar = static_cast<GtkWidget*>(child->data);
      if (gtk_widget_get_visible(bar)) shown.push_back(bar);
    }
  }
  return shown;
}

// Escape in the download bar hands the keyboard back to the page (the
// prompts and the find bar close on it themselves).
gboolean on_download_bar_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  auto* view = static_cast<GtkWidget*>(data);
  gtk_widget_grab_focus(view);
  return TRUE;
}

}  // namespace

void focus_next_pane(EngineWindow& w, bool backwards) {
  const WindowBars* bars = window_bars(w.window);
  if (bars == nullptr || w.view == nullptr) return;
  std::vector<GtkWidget*> shown = shown_bars(*bars);
  if (backwards) std::reverse(shown.begin(), shown.end());
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(w.window));
  // The view is not in the list: with the focus there nothing matches and next stays at the first
  // bar. With bars P and F shown, focus inside P leads to F, and focus inside F leads to the end,
  // so the page gets the keyboard.
  auto next = shown.begin();
  if (focus != nullptr) {
    const auto current = std::find_if(shown.begin(), shown.end(), [focus](GtkWidget* bar) {
      return focus == bar || gtk_widget_is_ancestor(focus, bar);
    });
    if (current != shown.end()) next = current + 1;
  }
  // A bar with nothing to focus is passed by.
  for (; next != shown.end(); ++next) {
    if (gtk_widget_child_focus(*next, GTK_DIR_TAB_FORWARD)) return;
  }
  gtk_widget_grab_focus(GTK_WIDGET(w.view));
}

WindowBars* window_bars(GtkWidget* window) {
  return window == nullptr ? nullptr : static_cast<WindowBars*>(g_object_get_data(G_OBJECT(window), kBarsKey));
}

EngineWindow* window_of_view(GtkEngine& engine, WebKitWebView* view) {
  if (view == nullptr) return nullptr;
  // A view without the key reads as 0, which counts as no window.
  const auto id = static_cast<WindowId>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(view), kWindowIdKey)));
  return id == 0 ? nullptr : engine.find(id);
}

void connect_window_bars(EngineWindow& w) {
  // What the window shows (the view, or whatever already holds it) moves
  // into a column between the two bar areas.
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(w.window));
  // Removing the content drops the container's reference, which may be the last; this one keeps
  // the content alive until the column holds its own.
  g_object_ref(content);
  gtk_container_remove(GTK_CONTAINER(w.window), content);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  auto* bars = new WindowBars{gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0),
                              gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)};
  gtk_box_pack_start(GTK_BOX(column), bars->prompts, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), bars->find, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), content, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(column), bars->downloads, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(w.window), column);
  g_object_unref(content);
  // The window owns the struct from here on and deletes it when it is finalized.
  g_object_set_data_full(G_OBJECT(w.window), kBarsKey, bars, [](gpointer data) { delete static_cast<WindowBars*>(data); });
  g_object_set_data(G_OBJECT(w.view), kWindowIdKey, GUINT_TO_POINTER(w.id));

  g_signal_connect(bars->downloads, "key-press-event", G_CALLBACK(on_download_bar_key), w.view);
  connect_downloads(w, webkit_web_view_get_context(w.view));
  connect_permissions(w);
  connect_notifications(w);
  connect_sign_in(w);
  connect_script_dialogs(w);
}

}  // namespace shell::gtk
