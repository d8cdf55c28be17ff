// The find bar over WebKitFindController. The controller reports through
// signals: found-text (the match is selected in the page), failed-to-find-
// text, and counted-matches for the total. It does not say which match is
// selected, so the bar counts for itself: a new search selects the first
// match, and each next or previous moves one on, wrapping at either end as
// the search does.

#include "shell/gtk/find_bar.h"

#include <string>

#include "shell/gtk/window_bars.h"
#include "shell/platform/glib/gobject_ptr.h"

namespace shell::gtk {
namespace {

constexpr const char* kFindBarKey = "velmor-find-bar";
constexpr const char* kLogDomain = "velmor";
// More matches than this are shown as "1000+"; counting is not free.
constexpr guint kMaxCountedMatches = 1000;
constexpr guint32 kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

constexpr const char* kStyle =
    ".velmor-find-bar { background-color: @theme_bg_color; color: @theme_fg_color;"
    " border-bottom: 1px solid @borders; padding: 4px 6px; }"
    ".velmor-find-bar .velmor-find-count { margin: 0 6px; min-width: 6em; }";

// WebKit shows the selected match in the view's selection colours, which
// for a view without the keyboard (the bar has it) are a pale grey hardly
// seen on a light page. While the bar is open the selection
// (the current match) takes a strong colour of its own, legible in light and
// dark pages alike; a user sheet, so that the page's own rules do not win.
constexpr const char* kCurrentMatchStyle =
    "::selection { background-color: #ff9632 !important; color: #000000 !important; }";

enum class Pending { kNone, kFirst, kNext, kPrevious };

struct FindBar {
  FindBar(WebKitWebView* v, WebKitUserContentManager* c)
      : view(v),
        controller(WEBKIT_FIND_CONTROLLER(g_object_ref(webkit_web_view_get_find_controller(v)))),
        content(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(c))),
        current_match_style(webkit_user_style_sheet_new(kCurrentMatchStyle, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                        WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr)) {}
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;
  // The controller may outlive the window; none of its signals may reach
  // the bar once it is gone.
  ~FindBar() {
    g_signal_handlers_disconnect_by_data(controller.get(), this);
    if (style_added) webkit_user_content_manager_remove_style_sheet(content.get(), current_match_style);
    webkit_user_style_sheet_unref(current_match_style);
  }

  WebKitWebView* view;  // owned by the window
  glib::GObjectPtr<WebKitFindController> controller;
  glib::GObjectPtr<WebKitUserContentManager> content;
  WebKitUserStyleSheet* current_match_style;
  bool style_added = false;
  GtkWidget* panel = nullptr;
  GtkWidget* entry = nullptr;
  GtkWidget* count = nullptr;
  // The selected match (from 1; 0: none) and the number counted (0: not yet).
  guint current = 0;
  guint total = 0;
  Pending pending = Pending::kNone;
};

FindBar* find_bar_of(GtkWidget* window) {
  return static_cast<FindBar*>(g_object_get_data(G_OBJECT(window), kFindBarKey));
}

void set_count_text(FindBar& bar, const std::string& text) {
  gtk_label_set_text(GTK_LABEL(bar.count), text.c_str());
  g_log(kLogDomain, G_LOG_LEVEL_DEBUG, "find bar: [%s]", text.c_str());
}

void show_count(FindBar& bar) {
  if (bar.current == 0 || bar.total == 0) return;
  const std::string total =
      bar.total > kMaxCountedMatches ? std::to_string(kMaxCountedMatches) + "+" : std::to_string(bar.total);
  set_count_text(bar, std::to_string(bar.current) + " of " + total);
}

const char* field_text(const FindBar& bar) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(bar.entry));
  return text != nullptr && *text != '\0' ? text : nullptr;
}

void search(FindBar& bar) {
  bar.current = 0;
  bar.total = 0;
  const char* text = field_text(bar);
  if (text == nullptr) {
    bar.pending = Pending::kNone;
    webkit_find_controller_search_finish(bar.controller.get());
    set_count_text(bar, "");
    return;
  }
  bar.pending = Pending::kFirst;
  webkit_find_controller_search(bar.controller.get(), text, kFindOptions, kMaxCountedMatches);
  webkit_find_controller_count_matches(bar.controller.get(), text, kFindOptions, kMaxCountedMatches);
}

void go_to_match(FindBar& bar, bool backwards) {
  const char* text = field_text(bar);
  if (text == nullptr) return;
  // A search that changed since the last one starts over.
  const char* searched = webkit_find_controller_get_search_text(bar.controller.get());
  if (searched == nullptr || std::string(searched) != text || bar.current == 0) {
    search(bar);
  } else if (backwards) {
    bar.pending = Pending::kPrevious;
    webkit_find_controller_search_previous(bar.controller.get());
  } else {
    bar.pending = Pending::kNext;
    webkit_find_controller_search_next(bar.controller.get());
  }
}

void on_found(WebKitFindController*, guint, FindBar* bar) {
  const guint total = bar->total;
  switch (bar->pending) {
    case Pending::kFirst: bar->current = 1; break;
    case Pending::kNext:
      if (total != 0 && total <= kMaxCountedMatches) bar->current = bar->current % total + 1;
      else ++bar->current;
      break;
    case Pending::kPrevious:
      if (bar->current > 1) --bar->current;
      else if (total != 0 && total <= kMaxCountedMatches) bar->current = total;
      break;
    case Pending::kNone: return;
  }
  bar->pending = Pending::kNone;
  show_count(*bar);
}

void on_counted(WebKitFindController*, guint n, FindBar* bar) {
  bar->total = n;
  if (n == 0) {
    bar->current = 0;
    set_count_text(*bar, "No matches");
    return;
  }
  if (bar->current > n) bar->current = n;
  show_count(*bar);
}

void on_not_found(WebKitFindController*, FindBar* bar) {
  bar->pending = Pending::kNone;
  bar->current = 0;
  bar->total = 0;
  set_count_text(*bar, "No matches");
}

void set_current_match_style(FindBar& bar, bool on) {
  if (bar.style_added == on) return;
  if (on) {
    webkit_user_content_manager_add_style_sheet(bar.content.get(), bar.current_match_style);
  } else {
    webkit_user_content_manager_remove_style_sheet(bar.content.get(), bar.current_match_style);
  }
  bar.style_added = on;
}

void close_bar(FindBar& bar) {
  webkit_find_controller_search_finish(bar.controller.get());
  set_current_match_style(bar, false);
  bar.pending = Pending::kNone;
  bar.current = 0;
  gtk_widget_hide(bar.panel);
  gtk_widget_grab_focus(GTK_WIDGET(bar.view));
}

// Returns whether the bar was closed before.
bool show_bar(FindBar& bar) {
  const bool was_closed = !gtk_widget_get_visible(bar.panel);
  set_current_match_style(bar, true);
  gtk_widget_show(bar.panel);
  // What it had when it was closed is searched for again.
  if (was_closed && field_text(bar) != nullptr) search(bar);
  return was_closed;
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
  WindowBars* bars = window_bars(w.window);
  if (bars == nullptr || bars->find == nullptr) return;
  install_style_once();
  // The manager the view's pages use: a page a window opened shares its
  // opener's (whose pages then see the colour too while this bar is open).
  auto* bar = new FindBar(w.view, webkit_web_view_get_user_content_manager(w.view));
  g_object_set_data_full(G_OBJECT(w.window), kFindBarKey, bar, [](gpointer p) { delete static_cast<FindBar*>(p); });

  bar->panel = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  gtk_style_context_add_class(gtk_widget_get_style_context(bar->panel), "velmor-find-bar");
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
      icon_button("go-up-symbolic", "Previous match", G_CALLBACK(+[](FindBar* b) { go_to_match(*b, true); }), bar), FALSE,
      FALSE, 0);
  gtk_box_pack_start(
      GTK_BOX(bar->panel),
      icon_button("go-down-symbolic", "Next match", G_CALLBACK(+[](FindBar* b) { go_to_match(*b, false); }), bar), FALSE,
      FALSE, 0);
  gtk_box_pack_end(GTK_BOX(bar->panel),
                   icon_button("window-close-symbolic", "Close", G_CALLBACK(+[](FindBar* b) { close_bar(*b); }), bar),
                   FALSE, FALSE, 0);
  // The children are shown now; the panel only when opened (the window's
  // show_all passes it by).
  gtk_container_foreach(
      GTK_CONTAINER(bar->panel), [](GtkWidget* child, gpointer) { gtk_widget_show(child); }, nullptr);
  gtk_box_pack_start(GTK_BOX(bars->find), bar->panel, FALSE, FALSE, 0);

  g_signal_connect_swapped(bar->entry, "search-changed", G_CALLBACK(+[](FindBar* b) { search(*b); }), bar);
  // Enter: next; Shift+Enter: previous; Escape (stop-search): close.
  g_signal_connect_swapped(bar->entry, "activate", G_CALLBACK(+[](FindBar* b) { go_to_match(*b, false); }), bar);
  g_signal_connect_swapped(bar->entry, "stop-search", G_CALLBACK(+[](FindBar* b) { close_bar(*b); }), bar);
  // The field binds Ctrl+G and Ctrl+Shift+G itself.
  g_signal_connect_swapped(bar->entry, "next-match", G_CALLBACK(+[](FindBar* b) { go_to_match(*b, false); }), bar);
  g_signal_connect_swapped(bar->entry, "previous-match", G_CALLBACK(+[](FindBar* b) { go_to_match(*b, true); }), bar);
  g_signal_connect(bar->entry, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, FindBar* b) -> gboolean {
                     const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
                     if (!enter || (event->state & GDK_SHIFT_MASK) == 0) return FALSE;
                     go_to_match(*b, true);
                     return TRUE;
                   }),
                   bar);

  g_signal_connect(bar->controller.get(), "found-text", G_CALLBACK(on_found), bar);
  g_signal_connect(bar->controller.get(), "counted-matches", G_CALLBACK(on_counted), bar);
  g_signal_connect(bar->controller.get(), "failed-to-find-text", G_CALLBACK(on_not_found), bar);
}

void open_find_bar(EngineWindow& w) {
  FindBar* bar = find_bar_of(w.window);
  if (bar == nullptr) return;
  show_bar(*bar);
  gtk_widget_grab_focus(bar->entry);
  gtk_editable_select_region(GTK_EDITABLE(bar->entry), 0, -1);
}

void find_next(EngineWindow& w, bool backwards) {
  FindBar* bar = find_bar_of(w.window);
  if (bar == nullptr) return;
  // Opening searches afresh: the first match is the next one.
  if (show_bar(*bar)) {
    gtk_widget_grab_focus(bar->entry);
    gtk_editable_select_region(GTK_EDITABLE(bar->entry), 0, -1);
    return;
  }
  go_to_match(*bar, backwards);
}

}  // namespace shell::gtk
