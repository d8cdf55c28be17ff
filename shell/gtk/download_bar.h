#pragma once
// One download's line in the bar below a window's view: its name, its
// progress ("2.1 of 6.0 MB · 6 s left") and Cancel while it runs; Open and
// Show in folder once it is saved, until it folds into the bar's one
// "N files saved" line; why it failed and Try again otherwise; a close
// button to dismiss it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace shell::gtk {

class DownloadRow {
 public:
  // Adds the line to `area`; `download` is cancelled by its Cancel button.
  DownloadRow(GtkWidget* area, const std::string& name, const std::string& path, WebKitDownload* download);
  DownloadRow(const DownloadRow&) = delete;
  DownloadRow& operator=(const DownloadRow&) = delete;
  ~DownloadRow();

  void set_progress(double fraction, const std::string& text);
  // Saved: the row folds into the bar's summary line after a while.
  void set_saved();
  // Nothing could be saved, for the reason `text` says; `retry`, when set,
  // is Try again's (the row goes first).
  void set_failed(const std::string& text, std::function<void()> retry);

 private:
  void set_status(const std::string& text);

  // Each is cleared by GTK when its widget goes with the window.
  GtkWidget* row_ = nullptr;
  GtkWidget* status_ = nullptr;
  GtkWidget* progress_ = nullptr;
  GtkWidget* cancel_ = nullptr;
  GtkWidget* open_ = nullptr;
  GtkWidget* show_ = nullptr;
  GtkWidget* retry_ = nullptr;
  std::string path_;
};

}  // namespace shell::gtk
