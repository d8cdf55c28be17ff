#include "shell/gtk/download_bar.h"

#include <cstdio>

#include "shell/platform/glib/gobject_ptr.h"

namespace shell::gtk {
namespace {

using glib::GCharPtr;
using glib::GErrorPtr;

constexpr guint kMaxLines = 3;

void track(GtkWidget*& widget) { g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget)); }
void untrack(GtkWidget*& widget) {
  if (widget != nullptr) g_object_remove_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
}

void launch(const char* uri) {
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &raw)) {
    GErrorPtr error(raw);
    std::fprintf(stderr, "cannot open %s: %s\n", uri, error->message);
  }
}

const char* path_of(GtkWidget* button) { return static_cast<const char*>(g_object_get_data(G_OBJECT(button), "path")); }

void on_open(GtkWidget* button, gpointer) {
  GCharPtr uri(g_filename_to_uri(path_of(button), nullptr, nullptr));
  if (uri) launch(uri.get());
}

// The desktop's file manager, with the file selected; its folder otherwise.
void on_show_in_folder(GtkWidget* button, gpointer) {
  GCharPtr uri(g_filename_to_uri(path_of(button), nullptr, nullptr));
  GCharPtr folder(g_path_get_dirname(path_of(button)));
  GCharPtr folder_uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
  if (!uri || !folder_uri) return;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    launch(folder_uri.get());
    return;
  }
  const char* items[] = {uri.get(), nullptr};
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
  g_object_unref(bus);
}

GtkWidget* path_button(const char* label, const std::string& path, GCallback handler) {
  GtkWidget* button = gtk_button_new_with_label(label);
  g_object_set_data_full(G_OBJECT(button), "path", g_strdup(path.c_str()), g_free);
  g_signal_connect(button, "clicked", handler, nullptr);
  gtk_widget_set_no_show_all(button, TRUE);
  return button;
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
  g_signal_connect_object(cancel_, "clicked", G_CALLBACK(webkit_download_cancel), download, G_CONNECT_SWAPPED);
  open_ = path_button("Open", path, G_CALLBACK(on_open));
  show_ = path_button("Show in folder", path, G_CALLBACK(on_show_in_folder));
  GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(close, "Dismiss");
  gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_widget_destroy), row_);

  gtk_box_pack_start(GTK_BOX(line), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(line), status_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(line), progress_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(line), close, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(line), show_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(line), open_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(line), cancel_, FALSE, FALSE, 0);
  for (GtkWidget** widget : {&row_, &status_, &progress_, &cancel_, &open_, &show_}) track(*widget);

  // The bar stays small: the oldest lines make way.
  GList* lines = gtk_container_get_children(GTK_CONTAINER(area));
  const guint count = g_list_length(lines);
  for (GList* line_item = lines; line_item != nullptr && count - g_list_position(lines, line_item) >= kMaxLines;
       line_item = line_item->next) {
    gtk_widget_destroy(GTK_WIDGET(line_item->data));
  }
  g_list_free(lines);
  gtk_box_pack_start(GTK_BOX(area), row_, FALSE, FALSE, 0);
  gtk_widget_show_all(row_);
  gtk_widget_show(area);
}

DownloadRow::~DownloadRow() {
  for (GtkWidget** widget : {&row_, &status_, &progress_, &cancel_, &open_, &show_}) untrack(*widget);
}

void DownloadRow::set_progress(double fraction) {
  if (progress_ != nullptr) gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), fraction);
}

void DownloadRow::set_saved() {
  if (status_ != nullptr) gtk_label_set_text(GTK_LABEL(status_), "Saved in your download folder");
  if (progress_ != nullptr) gtk_widget_hide(progress_);
  if (cancel_ != nullptr) gtk_widget_hide(cancel_);
  if (open_ != nullptr) gtk_widget_show(open_);
  if (show_ != nullptr) gtk_widget_show(show_);
}

void DownloadRow::set_failed(bool cancelled) { set_failed(std::string(cancelled ? "Cancelled" : "Failed")); }

void DownloadRow::set_failed(const std::string& text) {
  if (status_ != nullptr) gtk_label_set_text(GTK_LABEL(status_), text.c_str());
  if (progress_ != nullptr) gtk_widget_hide(progress_);
  if (cancel_ != nullptr) gtk_widget_hide(cancel_);
}

}  // namespace shell::gtk
