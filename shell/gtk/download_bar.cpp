/*
 * Shows downloads as rows in a bar and reports on them while they run, finish or fail. A
 * DownloadRow builds its widgets inside the given area and then changes them through its setters;
 * the widgets can be destroyed before it, by dismissal, eviction or folding, so it watches them
 * through weak pointers and checks for null. Saved rows get a timestamp, and a one-second ticker
 * on the area merges those that are due into a single folded line. Much of the state, such as
 * paths, times, the count and the ticker flag, is attached to the widgets, so it can outlast the
 * DownloadRow.
 */
#include "shell/gtk/download_bar.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "shell/platform/glib/gobject_ptr.h"
#include "shell/policy/downloads.h"

namespace shell::gtk {
namespace {

using glib::GCharPtr;
using glib::GErrorPtr;

// Upper limit for rows in the area, counting a newly added one but not the folded line.
constexpr guint kMaxLines = 3;

// GObject sets the given pointer to null when the widget is destroyed. It remembers the pointer's
// address, so the variable must stay where it is until untrack is called.
void track(GtkWidget*& widget) { g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget)); }
// Must run before the tracked variable goes away, or GObject would later write null into freed
// memory. A pointer that is already null has no registration left to remove.
void untrack(GtkWidget*& widget) {
  if (widget != nullptr) g_object_remove_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
}

// Opens a URI with the desktop's default application. A failure is only printed, as the callers
// have nothing further to try.
void launch(const char* uri) {
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &raw)) {
    GErrorPtr error(raw);
    std::fprintf(stderr, "cannot open %s: %s\n", uri, error->message);
  }
}

// The string belongs to the button, so it is valid only while the button lives and its path is not
// replaced.
const char* path_of(GtkWidget* button) { return static_cast<const char*>(g_object_get_data(G_OBJECT(button), "path")); }

void on_open(GtkWidget* button, gpointer) {
  // The conversion gives null for a path that is not absolute, and the click then does nothing.
  GCharPtr uri(g_filename_to_uri(path_of(button), nullptr, nullptr));
  if (uri) launch(uri.get());
}

// The desktop's file manager, with the file selected; its folder otherwise.
void on_show_in_folder(GtkWidget* button, gpointer) {
  GCharPtr uri(g_filename_to_uri(path_of(button), nullptr, nullptr));
  GCharPtr folder(g_path_get_dirname(path_of(button)));
  GCharPtr folder_uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
  if (!uri || !folder_uri) return;
  // Without a session bus there is no file manager to ask, so the folder itself is opened.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    launch(folder_uri.get());
    return;
  }
  const char* items[] = {uri.get(), nullptr};
  // The call is asynchronous, so the click returns at once. It waits at most 5000 ms for an
  // answer; any error, including a missing file manager service, opens the folder instead. The
  // folder's URI is released to the callback, which takes it back into a GCharPtr and so frees it
  // on both outcomes.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                         [](GObject* source, GAsyncResult* result, gpointer data) {
                           GCharPtr fallback(static_cast<char*>(data));
                           GError* raw = nullptr;
                           GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
                           if (reply != nullptr) {
                             g_variant_unref(reply);
                           } else {
                             GErrorPtr error(raw);
                             launch(fallback.get());
                           }
                         },
                         folder_uri.release());
  // Drops only this function's reference; the pending call keeps the connection alive until its
  // callback has run.
  g_object_unref(bus);
}

// Makes a button that carries its own copy of the path, freed with the button. It starts hidden
// and ignores gtk_widget_show_all, so it appears only when set_saved shows it.
GtkWidget* path_button(const char* label, const std::string& path, GCallback handler) {
  GtkWidget* button = gtk_button_new_with_label(label);
  g_object_set_data_full(G_OBJECT(button), "path", g_strdup(path.c_str()), g_free);
  g_signal_connect(button, "clicked", handler, nullptr);
  gtk_widget_set_no_show_all(button, TRUE);
  return button;
}

// Data on a row's widget: when it was saved (its fold is then due), and
// on the area: its folded line and the ticker that folds rows.
constexpr const char* kSavedAtKey = "velmor-saved-at";
constexpr const char* kFoldedLineKey = "velmor-folded-line";
constexpr const char* kFoldTickerKey = "velmor-fold-ticker";
// Absent data reads as null, which counts as zero folded rows.
constexpr const char* kFoldedCountKey = "velmor-folded-count";
constexpr const char* kRetryKey = "velmor-retry";

using policy::DownloadClock;

void log_line(const char* what, const std::string& text) {
  g_log("velmor", G_LOG_LEVEL_DEBUG, "download %s: %s", what, text.c_str());
}

// Where a button is, in its window's coordinates, once it has its place.
void on_button_placed(GtkWidget* button, GdkRectangle*, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(button);
  int x = 0;
  int y = 0;
  GtkAllocation box{};
  gtk_widget_get_allocation(button, &box);
  // Fails when the button and the toplevel have no common place to measure from, and then nothing
  // is logged.
  if (!gtk_widget_translate_coordinates(button, top, box.width / 2, box.height / 2, &x, &y)) return;
  g_log("velmor", G_LOG_LEVEL_DEBUG, "download button %s at %d,%d", gtk_button_get_label(GTK_BUTTON(button)), x, y);
}

// The area is a box without a window of its own, so GTK gives the window it is drawn in, and both
// the pointer and the allocation are measured there. The right and bottom edges are excluded: x =
// 10 with width 100 covers 10 to 109. An area not yet realized has no window and counts as not
// pointed at.
bool pointer_on(GtkWidget* area) {
  GdkWindow* window = gtk_widget_get_window(area);
  if (window == nullptr) return false;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(area)));
  int x = 0;
  int y = 0;
  gdk_window_get_device_position(window, pointer, &x, &y, nullptr);
  GtkAllocation box{};
  gtk_widget_get_allocation(area, &box);
  return x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
}

// The area's one line for every folded row: "3 files saved · Show in folder".
GtkWidget* folded_line(GtkWidget* area, const std::string& path) {
  // Reused while it exists; after a dismissal the next fold builds a fresh line, whose count
  // starts again from zero.
  auto* line = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(area), kFoldedLineKey));
  if (line == nullptr) {
    line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(line), 4);
    GtkWidget* label = gtk_label_new("");
    GtkWidget* dot = gtk_label_new("\u00B7");
    gtk_style_context_add_class(gtk_widget_get_style_context(dot), "dim-label");
    GtkWidget* show = gtk_button_new_with_label("Show in folder");
    gtk_button_set_relief(GTK_BUTTON(show), GTK_RELIEF_NONE);
    g_signal_connect(show, "clicked", G_CALLBACK(on_show_in_folder), nullptr);
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(close, "Dismiss");
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_widget_destroy), line);
    gtk_box_pack_start(GTK_BOX(line), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(line), dot, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(line), show, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(line), close, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(line), "label", label);
    g_object_set_data(G_OBJECT(line), "show", show);
    // The area forgets it when it goes (dismissed, or with the window).
    g_object_set_data(G_OBJECT(area), kFoldedLineKey, line);
    // Tied to the area, so the handler is dropped if the area is finalized first and never touches
    // a dead object.
    g_signal_connect_object(line, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                              g_object_set_data(G_OBJECT(data), kFoldedLineKey, nullptr);
                            }),
                            area, GConnectFlags(0));
    gtk_box_pack_start(GTK_BOX(area), line, FALSE, FALSE, 0);
    // Moved to the first position, above the rows that are still separate.
    gtk_box_reorder_child(GTK_BOX(area), line, 0);
    gtk_widget_show_all(line);
  }
  // Every saved file is in the same folder; the latest one is selected.
  g_object_set_data_full(G_OBJECT(g_object_get_data(G_OBJECT(line), "show")), "path", g_strdup(path.c_str()), g_free);
  return line;
}

void fold(GtkWidget* area, GtkWidget* row) {
  const char* path = static_cast<const char*>(g_object_get_data(G_OBJECT(row), "path"));
  // Copied because the path is the row's data and the row is destroyed below.
  const std::string saved = path != nullptr ? path : "";
  GtkWidget* line = folded_line(area, saved);
  // The count is kept in the pointer value itself, with no allocation. The first fold reads null,
  // so 0 + 1 stores 1; the next reads 1 and stores 2.
  const auto count = static_cast<std::size_t>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(line), kFoldedCountKey))) + 1;
  g_object_set_data(G_OBJECT(line), kFoldedCountKey, GSIZE_TO_POINTER(count));
  glib::GCharPtr name(g_path_get_basename(saved.c_str()));
  const std::string text = policy::folded_downloads_text(count, name.get());
  gtk_label_set_text(GTK_LABEL(g_object_get_data(G_OBJECT(line), "label")), text.c_str());
  log_line("rows folded", text);
  // Last, after everything needed from the row has been read. A DownloadRow that still refers to
  // it sees its pointers become null.
  gtk_widget_destroy(row);
}

// Folds the saved rows that are due; ends when none is left to fold.
gboolean fold_tick(gpointer data) {
  auto* area = static_cast<GtkWidget*>(data);
  // An area without a parent has been taken out of its window, so there is nothing left to fold
  // and the ticker stops.
  if (gtk_widget_get_parent(area) == nullptr) {
    g_object_set_data(G_OBJECT(area), kFoldTickerKey, nullptr);
    return G_SOURCE_REMOVE;
  }
  const DownloadClock::time_point now = DownloadClock::now();
  const bool pointed = pointer_on(area);
  bool waiting = false;
  // This is a separate list, so fold may destroy rows and add the folded line without disturbing
  // the walk.
  GList* rows = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* item = rows; item != nullptr; item = item->next) {
    auto* row = GTK_WIDGET(item->data);
    const auto* saved_at = static_cast<const DownloadClock::time_point*>(g_object_get_data(G_OBJECT(row), kSavedAtKey));
    // Skips rows still running or failed, and the folded line, none of which carry a saved time.
    // They do not keep the ticker going either.
    if (saved_at == nullptr) continue;
    if (policy::row_folds({*saved_at, pointed, now})) {
      fold(area, row);
    } else {
      waiting = true;
    }
  }
  g_list_free(rows);
  if (waiting) return G_SOURCE_CONTINUE;
  // Clearing the flag lets the next saved row start a new ticker.
  g_object_set_data(G_OBJECT(area), kFoldTickerKey, nullptr);
  return G_SOURCE_REMOVE;
}

// Starts at most one ticker per area: the flag is set here and cleared by fold_tick when it ends.
// Rows saved in the meantime are picked up by the ticker already running, which looks at every
// child once a second.
void start_folding(GtkWidget* area) {
  if (g_object_get_data(G_OBJECT(area), kFoldTickerKey) != nullptr) return;
  g_object_set_data(G_OBJECT(area), kFoldTickerKey, GINT_TO_POINTER(1));
  // The area is kept until the ticker ends, even when its window goes.
  g_timeout_add_full(G_PRIORITY_DEFAULT, 1000, fold_tick, g_object_ref(area), g_object_unref);
}

void on_retry(GtkWidget* button, gpointer row) {
  // The row and the button go first; the action outlives them.
  auto retry = *static_cast<std::function<void()>*>(g_object_get_data(G_OBJECT(button), kRetryKey));
  // Runs before the retry so that the failed row is gone by the time a new download may add its
  // own.
  gtk_widget_destroy(GTK_WIDGET(row));
  retry();
}

}  // namespace

DownloadRow::DownloadRow(GtkWidget* area, const std::string& name, const std::string& path, WebKitDownload* download)
    : path_(path) {
  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(line), 4);
  row_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(row_), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row_), line, FALSE, FALSE, 0);
  GtkWidget* label = gtk_label_new(name.c_str());
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
  gtk_widget_set_tooltip_text(label, path.c_str());
  status_ = gtk_label_new("Downloading…");
  gtk_style_context_add_class(gtk_widget_get_style_context(status_), "dim-label");
  progress_ = gtk_progress_bar_new();
  gtk_widget_set_valign(progress_, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(progress_, 120, -1);
  cancel_ = gtk_button_new_with_label("Cancel");
  // The swapped connection passes the download, not the button, to webkit_download_cancel. It is
  // also dropped when the download is finalized, so a late click cannot reach a dead object.
  g_signal_connect_object(cancel_, "clicked", G_CALLBACK(webkit_download_cancel), download, G_CONNECT_SWAPPED);
  open_ = path_button("Open", path, G_CALLBACK(on_open));
  show_ = path_button("Show in folder", path, G_CALLBACK(on_show_in_folder));
  retry_ = gtk_button_new_with_label("Try again");
  gtk_widget_set_no_show_all(retry_, TRUE);
  g_signal_connect(retry_, "size-allocate", G_CALLBACK(on_button_placed), nullptr);
  g_object_set_data_full(G_OBJECT(row_), "path", g_strdup(path.c_str()), g_free);
  GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(close, "Dismiss");
  gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
  // Dismissing destroys the row's widgets but does not cancel the download.
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_widget_destroy), row_);

  gtk_box_pack_start(GTK_BOX(line), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(line), status_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(line), progress_, FALSE, FALSE, 0);
  // Widgets packed from the end fill from the right edge inwards, so the order reads backwards:
  // close is rightmost, then show, open, cancel and retry.
  gtk_box_pack_end(GTK_BOX(line), close, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(line), show_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(line), open_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(line), cancel_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(line), retry_, FALSE, FALSE, 0);
  for (GtkWidget** widget : {&row_, &status_, &progress_, &cancel_, &open_, &show_, &retry_}) track(*widget);

  // The bar stays small: the oldest lines make way; the folded line stays.
  GList* lines = gtk_container_get_children(GTK_CONTAINER(area));
  // Taken out of the local list so that it is neither counted nor destroyed; the widget stays in
  // the area.
  if (GList* folded = g_list_find(lines, g_object_get_data(G_OBJECT(area), kFoldedLineKey))) {
    lines = g_list_delete_link(lines, folded);
  }
  const guint count = g_list_length(lines);
  // Destroys rows from the front until two are left, making room for the new one. With 3 rows,
  // position 0 gives 3 - 0 = 3 and goes, while position 1 gives 2 and ends the loop; with 5 rows,
  // positions 0 to 2 go.
  for (GList* line_item = lines; line_item != nullptr && count - g_list_position(lines, line_item) >= kMaxLines;
       line_item = line_item->next) {
    gtk_widget_destroy(GTK_WIDGET(line_item->data));
  }
  g_list_free(lines);
  gtk_box_pack_start(GTK_BOX(area), row_, FALSE, FALSE, 0);
  gtk_widget_show_all(row_);
  gtk_widget_show(area);
}

// Stops the tracking but leaves the widgets in the area, so a finished row stays visible and can
// still fold.
DownloadRow::~DownloadRow() {
  for (GtkWidget** widget : {&row_, &status_, &progress_, &cancel_, &open_, &show_, &retry_}) untrack(*widget);
}

void DownloadRow::set_status(const std::string& text) {
  if (status_ == nullptr) return;
  // Repeated progress reports with the same text neither touch the label nor fill the log.
  if (text == gtk_label_get_text(GTK_LABEL(status_))) return;
  gtk_label_set_text(GTK_LABEL(status_), text.c_str());
  log_line("row", text);
}

// The fraction runs from 0 to 1. The text goes through set_status, so it is updated even when the
// bar is gone.
void DownloadRow::set_progress(double fraction, const std::string& text) {
  if (progress_ != nullptr) gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), fraction);
  set_status(text);
}

void DownloadRow::set_saved() {
  set_status("Saved in your download folder");
  if (progress_ != nullptr) gtk_widget_hide(progress_);
  if (cancel_ != nullptr) gtk_widget_hide(cancel_);
  if (open_ != nullptr) gtk_widget_show(open_);
  if (show_ != nullptr) gtk_widget_show(show_);
  if (row_ == nullptr) return;
  // The row owns this heap copy of the time and deletes it when the data is replaced or the row is
  // finalized. Its presence is what marks the row as saved for fold_tick, so it has to be set
  // before the ticker starts.
  g_object_set_data_full(G_OBJECT(row_), kSavedAtKey, new DownloadClock::time_point(DownloadClock::now()),
                         [](gpointer gone) { delete static_cast<DownloadClock::time_point*>(gone); });
  if (GtkWidget* area = gtk_widget_get_parent(row_)) start_folding(area);
}

void DownloadRow::set_failed(const std::string& text, std::function<void()> retry) {
  set_status(text);
  if (progress_ != nullptr) gtk_widget_hide(progress_);
  if (cancel_ != nullptr) gtk_widget_hide(cancel_);
  // With an empty retry function the row just shows the failure text and offers no button.
  if (retry_ == nullptr || !retry) return;
  g_object_set_data_full(G_OBJECT(retry_), kRetryKey, new std::function<void()>(std::move(retry)),
                         [](gpointer gone) { delete static_cast<std::function<void()>*>(gone); });
  // The button lies inside the row, so the row passed as data is still alive whenever the button
  // can be clicked.
  g_signal_connect(retry_, "clicked", G_CALLBACK(on_retry), row_);
  gtk_widget_show(retry_);
}

}  // namespace shell::gtk
