#pragma once
// One download's line in the bar below a window's view: its name, its
// progress and Cancel while it runs; Open and Show in folder once it is
// saved; a close button to dismiss it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace shell::gtk {

class DownloadRow {
 public:
  // Adds the line to `area`; `download` is cancelled by its Cancel button.
  DownloadRow(GtkWidget* area, const std::string& name, const std::string& path, WebKitDownload* download);
  DownloadRow(const DownloadRow&) = delete;
  DownloadRow& operator=(const DownloadRow&) = delete;
  ~DownloadRow();

  void set_progress(double fraction);
  void set_saved();
  void set_failed(bool cancelled);
  // Nothing could be saved, for the reason `text` says.
  void set_failed(const std::string& text);

 private:
  // Each is cleared by GTK when its widget goes with the window.
  GtkWidget* row_ = nullptr;
  GtkWidget* status_ = nullptr;
  GtkWidget* progress_ = nullptr;
  GtkWidget* cancel_ = nullptr;
  GtkWidget* open_ = nullptr;
  GtkWidget* show_ = nullptr;
  std::string path_;
};

}  // namespace shell::gtk
