// Downloads on WebKitGTK. WebKit names no frame for a download, but its
// request carries the Referer the engine set from the document that started
// it (a page can drop it, never forge it); a blob: download names its maker
// in its own address. Anything else is "could not say", which is never the
// home site: such downloads are cancelled before a file is made.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "shell/gtk/download_bar.h"
#include "shell/gtk/window_bars.h"
#include "shell/platform/glib/gobject_ptr.h"
#include "shell/platform/user_folders.h"

namespace shell::gtk {
namespace {

constexpr const char* kRecordKey = "velmor-download";
constexpr const char* kConnectedKey = "velmor-downloads-connected";
// How many " (n)" alternatives are tried before giving up.
constexpr unsigned kMaxNumberedNames = 1000;

struct DownloadRecord {
  GtkEngine* engine = nullptr;
  WindowId window = 0;
  std::string requester;
  std::string path;  // the file we made for it; empty until then
  std::unique_ptr<DownloadRow> row;
  bool failed = false;
  // The download folder could not take it: the row says why, and stays so.
  bool folder_unusable = false;
};

DownloadRecord* record_of(WebKitDownload* download) {
  return static_cast<DownloadRecord*>(g_object_get_data(G_OBJECT(download), kRecordKey));
}

std::string requester_of(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri != nullptr && g_str_has_prefix(uri, "blob:")) return uri;
  if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
    if (const char* referer = soup_message_headers_get_one(headers, "Referer")) return referer;
  }
  return {};
}

std::string download_folder() {
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return folder;
  return platform::join_path(g_get_home_dir(), "Downloads");
}

// Makes a new, empty, non-executable file for `name` in `folder`, numbering
// the name while it is taken; never opens an existing file. On failure,
// `problem` says what is wrong with the folder.
std::optional<std::string> create_exclusively(const std::string& folder, const std::string& name, std::string& problem) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    const int error = errno;
    if (g_file_test(folder.c_str(), G_FILE_TEST_IS_SYMLINK) && !g_file_test(folder.c_str(), G_FILE_TEST_EXISTS)) {
      problem = "it is a link to nothing";
    } else if (g_file_test(folder.c_str(), G_FILE_TEST_EXISTS) && !g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
      problem = "it is not a folder";
    } else {
      problem = g_strerror(error);
    }
    return std::nullopt;
  }
  for (unsigned n = 0; n < kMaxNumberedNames; ++n) {
    std::string path = platform::join_path(folder, policy::numbered_file_name(name, n));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != EEXIST) {
      problem = g_strerror(errno);
      return std::nullopt;
    }
  }
  problem = "every name for the file is taken";
  return std::nullopt;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer) {
  DownloadRecord* record = record_of(download);
  EngineWindow* w = record != nullptr ? record->engine->find(record->window) : nullptr;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = webkit_uri_request_get_uri(request);
  const std::string_view requester = record != nullptr ? std::string_view(record->requester) : std::string_view();
  const DownloadStart start{requester, uri != nullptr ? uri : "",
                            suggested_name != nullptr ? suggested_name : ""};
  const policy::DownloadDecision decision =
      w != nullptr ? w->engine->events().download_starting(w->id, start) : policy::DownloadDecision{};
  if (decision.outcome != policy::DownloadOutcome::kSave) {
    // Nothing has been written: the destination was never set.
    webkit_download_cancel(download);
    return TRUE;
  }
  const std::string folder = download_folder();
  std::string problem;
  const std::optional<std::string> path = create_exclusively(folder, decision.file_name, problem);
  if (!path) {
    // The user asked for the file: the bar says where it could not go.
    const std::string text = "Cannot save into " + folder + ": " + problem;
    std::fprintf(stderr, "%s\n", text.c_str());
    EngineWindow* shown_in = decision.shown_in_window ? w->engine->find(*decision.shown_in_window) : nullptr;
    if (WindowBars* bars = window_bars((shown_in != nullptr ? shown_in : w)->window)) {
      record->row = std::make_unique<DownloadRow>(bars->downloads, decision.file_name, folder, download);
      record->row->set_failed(text);
    }
    record->folder_unusable = true;
    webkit_download_cancel(download);
    return TRUE;
  }
  record->path = *path;
  // Only our own empty file is there to be replaced.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, path->c_str());
  // A window opened for the download alone goes; its opener's bar shows it.
  if (decision.shown_in_window) {
    if (EngineWindow* shown_in = w->engine->find(*decision.shown_in_window)) {
      w = shown_in;
      record->window = shown_in->id;
    }
  }
  if (WindowBars* bars = window_bars(w->window)) {
    glib::GCharPtr shown(g_path_get_basename(path->c_str()));
    record->row = std::make_unique<DownloadRow>(bars->downloads, shown.get(), *path, download);
  }
  return TRUE;
}

void on_received_data(WebKitDownload* download, guint64, gpointer) {
  if (DownloadRecord* record = record_of(download); record != nullptr && record->row) {
    record->row->set_progress(webkit_download_get_estimated_progress(download));
  }
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  DownloadRecord* record = record_of(download);
  if (record == nullptr) return;
  record->failed = true;
  // No partial file is left behind.
  if (!record->path.empty()) unlink(record->path.c_str());
  if (record->row && !record->folder_unusable) record->row->set_failed(g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER));
}

void on_finished(WebKitDownload* download, gpointer) {
  DownloadRecord* record = record_of(download);
  if (record == nullptr || record->failed || record->path.empty()) return;
  // Never executable, whatever the engine wrote it with.
  struct stat info{};
  if (stat(record->path.c_str(), &info) == 0) chmod(record->path.c_str(), info.st_mode & 0666);
  if (record->row) record->row->set_saved();
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* engine = static_cast<GtkEngine*>(data);
  EngineWindow* w = window_of_view(*engine, webkit_download_get_web_view(download));
  if (w == nullptr) {
    // Not started by one of our windows' pages.
    webkit_download_cancel(download);
    return;
  }
  auto* record = new DownloadRecord{engine, w->id, requester_of(download), {}, nullptr, false};
  g_object_set_data_full(G_OBJECT(download), kRecordKey, record,
                         [](gpointer gone) { delete static_cast<DownloadRecord*>(gone); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void connect_downloads(EngineWindow& w, WebKitWebContext* context) {
  // One web context serves every window: connected once.
  if (g_object_get_data(G_OBJECT(context), kConnectedKey) != nullptr) return;
  g_object_set_data(G_OBJECT(context), kConnectedKey, GINT_TO_POINTER(1));
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), w.engine);
}

}  // namespace shell::gtk
