// The find bar over WebKitFindController. The controller reports through
// signals: found-text (the match is selected in the page), failed-to-find-
// text, and counted-matches for the count shown beside the field.

#include "shell/gtk/find_bar.h"

#include <string>

#include "shell/platform/glib/gobject_ptr.h"

namespace shell::gtk {
namespace {

constexpr const char* kFindBarKey = "velmor-find-bar";
// More matches than this are shown as "1000+"; counting is not free.
constexpr guint kMaxCountedMatches = 1000;
constexpr guint32 kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

constexpr const char* kStyle =
    ".velmor-find-bar { background-color: @theme_bg_color; color: @theme_fg_color;"
    " border: 1px solid @borders; border-top: none; border-radius: 0 0 6px 6px; padding: 4px 6px; }"
    ".velmor-find-bar .velmor-find-count { margin: 0 6px; min-width: 6em; }";

struct FindBar {
  explicit FindBar(WebKitWebView* v)
      : view(v), controller(WEBKIT_FIND_CONTROLLER(g_object_ref(webkit_web_view_get_find_controller(v)))) {}
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;
  // The controller may outlive the window; none of its signals may reach
  // the bar once it is gone.
  ~FindBar() { g_signal_handlers_disconnect_by_data(controller.get(), this); }

  WebKitWebView* view;  // owned by the window
  glib::GObjectPtr<WebKitFindController> controller;
  GtkWidget* panel = nullptr;
  GtkWidget* entry = nullptr;
  GtkWidget* count = nullptr;
};

FindBar* find_bar_of(GtkWidget* window) {
  return static_cast<FindBar*>(g_object_get_data(G_OBJECT(window), kFindBarKey));
}

void set_count_text(FindBar& bar, const std::string& text) { gtk_label_set_text(GTK_LABEL(bar.count), text.c_str()); }

void search(FindBar& bar) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(bar.entry));
  if (text == nullptr || *text == '\0') {
    webkit_find_controller_search_finish(bar.controller.get());
    set_count_text(bar, "");
    return;
  }
  webkit_find_controller_search(bar.controller.get(), text, kFindOptions, kMaxCountedMatches);
  webkit_find_controller_count_matches(bar.controller.get(), text, kFindOptions, kMaxCountedMatches);
}

void step(FindBar& bar, bool backwards) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(bar.entry));
  if (text == nullptr || *text == '\0') return;
  // A search that changed since the last one starts over.
  const char* current = webkit_find_controller_get_search_text(bar.controller.get());
  if (current == nullptr || std::string(current) != text) {
    search(bar);
  } else if (backwards) {
    webkit_find_controller_search_previous(bar.controller.get());
  } else {
    webkit_find_controller_search_next(bar.controller.get());
  }
}

void close_bar(FindBar& bar) {
  webkit_find_controller_search_finish(bar.controller.get());
  gtk_widget_hide(bar.panel);
  gtk_widget_grab_focus(GTK_WIDGET(bar.view));
}

GtkWidget* icon_button(const char* icon, const char* tooltip, GCallback clicked, FindBar* bar) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, tooltip);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  gtk_widget_set_can_focus(button, FALSE);
  g_signal_connect_swapped(button, "clicked", clicked, bar);
  return button;
}

void install_style_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  glib::GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  GError* raw = nullptr;
  if (!gtk_css_provider_load_from_data(provider.get(), kStyle, -1, &raw)) {
    glib::GErrorPtr error(raw);
    g_warning("find bar style: %s", error->message);
    return;
  }
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

void add_find_bar(EngineWindow& w) {
  install_style_once();
  auto* bar = new FindBar(w.view);
  g_object_set_data_full(G_OBJECT(w.window), kFindBarKey, bar, [](gpointer p) { delete static_cast<FindBar*>(p); });

  // What the window shows (the view, or whatever already holds it) moves
  // under an overlay; the reference keeps it alive between.
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(w.window));
  g_object_ref(content);
  gtk_container_remove(GTK_CONTAINER(w.window), content);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), content);
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(w.window), overlay);

  bar->panel = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  gtk_style_context_add_class(gtk_widget_get_style_context(bar->panel), "velmor-find-bar");
  gtk_widget_set_halign(bar->panel, GTK_ALIGN_END);
  gtk_widget_set_valign(bar->panel, GTK_ALIGN_START);
  gtk_widget_set_margin_end(bar->panel, 16);
  gtk_widget_set_no_show_all(bar->panel, TRUE);

  bar->entry = gtk_search_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(bar->entry), "Find in page");
  gtk_entry_set_width_chars(GTK_ENTRY(bar->entry), 24);
  bar->count = gtk_label_new("");
  gtk_style_context_add_class(gtk_widget_get_style_context(bar->count), "velmor-find-count");
  gtk_style_context_add_class(gtk_widget_get_style_context(bar->count), "dim-label");
  gtk_label_set_xalign(GTK_LABEL(bar->count), 0.0f);

  gtk_box_pack_start(GTK_BOX(bar->panel), bar->entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar->panel), bar->count, FALSE, FALSE, 0);
  gtk_box_pack_start(
      GTK_BOX(bar->panel),
      icon_button("go-up-symbolic", "Previous match", G_CALLBACK(+[](FindBar* b) { step(*b, true); }), bar), FALSE,
      FALSE, 0);
  gtk_box_pack_start(
      GTK_BOX(bar->panel),
      icon_button("go-down-symbolic", "Next match", G_CALLBACK(+[](FindBar* b) { step(*b, false); }), bar), FALSE,
      FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar->panel),
                     icon_button("window-close-symbolic", "Close", G_CALLBACK(+[](FindBar* b) { close_bar(*b); }), bar),
                     FALSE, FALSE, 0);
  // The children are shown now; the panel only when opened (the window's
  // show_all passes it by).
  gtk_container_foreach(
      GTK_CONTAINER(bar->panel), [](GtkWidget* child, gpointer) { gtk_widget_show(child); }, nullptr);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), bar->panel);

  g_signal_connect_swapped(bar->entry, "search-changed", G_CALLBACK(+[](FindBar* b) { search(*b); }), bar);
  // Enter: next; Shift+Enter: previous; Escape (stop-search): close.
  g_signal_connect_swapped(bar->entry, "activate", G_CALLBACK(+[](FindBar* b) { step(*b, false); }), bar);
  g_signal_connect_swapped(bar->entry, "stop-search", G_CALLBACK(+[](FindBar* b) { close_bar(*b); }), bar);
  g_signal_connect(bar->entry, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, FindBar* b) -> gboolean {
                     const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
                     if (!enter || (event->state & GDK_SHIFT_MASK) == 0) return FALSE;
                     step(*b, true);
                     return TRUE;
                   }),
                   bar);

  g_signal_connect(bar->controller.get(), "counted-matches",
                   G_CALLBACK(+[](WebKitFindController*, guint n, FindBar* b) {
                     if (n == 0) {
                       set_count_text(*b, "No matches");
                     } else if (n > kMaxCountedMatches) {
                       set_count_text(*b, std::to_string(kMaxCountedMatches) + "+ matches");
                     } else {
                       set_count_text(*b, std::to_string(n) + (n == 1 ? " match" : " matches"));
                     }
                   }),
                   bar);
  g_signal_connect(bar->controller.get(), "failed-to-find-text",
                   G_CALLBACK(+[](WebKitFindController*, FindBar* b) { set_count_text(*b, "No matches"); }), bar);
}

void open_find_bar(EngineWindow& w) {
  FindBar* bar = find_bar_of(w.window);
  if (bar == nullptr) return;
  gtk_widget_show(bar->panel);
  gtk_widget_grab_focus(bar->entry);
  gtk_editable_select_region(GTK_EDITABLE(bar->entry), 0, -1);
}

}  // namespace shell::gtk
