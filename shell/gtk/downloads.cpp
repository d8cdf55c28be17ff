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
#include <set>
#include <string>
#include <vector>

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
  bool finished = false;
  // The download folder could not take it: the row says why, and stays so.
  bool folder_unusable = false;
  // Where it goes: the download folder, or for Try again the folder the
  // first attempt went to.
  std::string folder;
  policy::DownloadRate rate;
  WebKitDownload* download = nullptr;
};

DownloadRecord* record_of(WebKitDownload* download) {
  return static_cast<DownloadRecord*>(g_object_get_data(G_OBJECT(download), kRecordKey));
}

// Every download of ours that WebKit still holds, for closing's question.
std::set<DownloadRecord*>& live_records() {
  static std::set<DownloadRecord*> records;
  return records;
}

bool running(const DownloadRecord& record) {
  return !record.path.empty() && !record.failed && !record.finished && record.row != nullptr;
}

// Try again's download, between webkit_web_view_download_uri and WebKit's
// download-started: it carries the first attempt's requester (a download
// the shell starts has no Referer) and folder.
struct PendingRetry {
  std::string uri;
  std::string requester;
  std::string folder;
};
std::vector<PendingRetry>& pending_retries() {
  static std::vector<PendingRetry> retries;
  return retries;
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
  if (record->folder.empty()) record->folder = download_folder();
  const std::string& folder = record->folder;
  std::string problem;
  const std::optional<std::string> path = create_exclusively(folder, decision.file_name, problem);
  if (!path) {
    // The user asked for the file: the bar says where it could not go.
    const std::string text = "Cannot save into " + folder + ": " + problem;
    std::fprintf(stderr, "%s\n", text.c_str());
    EngineWindow* shown_in = decision.shown_in_window ? w->engine->find(*decision.shown_in_window) : nullptr;
    if (WindowBars* bars = window_bars((shown_in != nullptr ? shown_in : w)->window)) {
      record->row = std::make_unique<DownloadRow>(bars->downloads, decision.file_name, folder, download);
      record->row->set_failed(text, nullptr);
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
  DownloadRecord* record = record_of(download);
  if (record == nullptr || !record->row) return;
  const std::uint64_t received = webkit_download_get_received_data_length(download);
  record->rate.add(received, policy::DownloadClock::now());
  std::optional<std::uint64_t> total;
  if (WebKitURIResponse* response = webkit_download_get_response(download)) {
    if (const guint64 length = webkit_uri_response_get_content_length(response); length > 0) total = length;
  }
  const std::string text =
      policy::download_progress_text({received, total, record->rate.time_left(received, total)});
  record->row->set_progress(webkit_download_get_estimated_progress(download), text);
}

// The engine's error in the user's words. A write error says only that
// the destination failed: the folder's free space tells a full disk apart.
policy::DownloadFailure failure_of(const GError* error, const std::string& folder) {
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    return policy::DownloadFailure::kCancelled;
  }
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK)) {
    return policy::DownloadFailure::kNetworkLost;
  }
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION)) {
    constexpr guint64 kNearlyFull = 1024 * 1024;
    glib::GObjectPtr<GFile> file(g_file_new_for_path(folder.c_str()));
    GError* raw = nullptr;
    glib::GObjectPtr<GFileInfo> info(
        g_file_query_filesystem_info(file.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE, nullptr, &raw));
    glib::GErrorPtr query_error(raw);
    if (info && g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE) &&
        g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE) < kNearlyFull) {
      return policy::DownloadFailure::kDiskFull;
    }
    return policy::DownloadFailure::kCannotWrite;
  }
  return policy::DownloadFailure::kOther;
}

void retry(GtkEngine* engine, WindowId window, PendingRetry again) {
  EngineWindow* w = engine->find(window);
  if (w == nullptr) return;
  const std::string uri = again.uri;
  pending_retries().push_back(std::move(again));
  glib::GObjectPtr<WebKitDownload> download(webkit_web_view_download_uri(w->view, uri.c_str()));
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  DownloadRecord* record = record_of(download);
  if (record == nullptr) return;
  // No partial file is left behind (cancel_downloads removed it already).
  if (!record->failed && !record->path.empty()) unlink(record->path.c_str());
  record->failed = true;
  g_log("velmor", G_LOG_LEVEL_DEBUG, "download failed: %s", error != nullptr ? error->message : "");
  if (!record->row || record->folder_unusable) return;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = webkit_uri_request_get_uri(request);
  std::function<void()> again;
  if (uri != nullptr) {
    again = [engine = record->engine, window = record->window,
             pending = PendingRetry{uri, record->requester, record->folder}] { retry(engine, window, pending); };
  }
  record->row->set_failed(policy::download_failure_text(failure_of(error, record->folder)), std::move(again));
}

void on_finished(WebKitDownload* download, gpointer) {
  DownloadRecord* record = record_of(download);
  if (record == nullptr || record->failed || record->path.empty()) return;
  record->finished = true;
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
  auto* record = new DownloadRecord{};
  record->engine = engine;
  record->window = w->id;
  record->download = download;
  record->requester = requester_of(download);
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  auto& retries = pending_retries();
  for (auto again = retries.begin(); again != retries.end(); ++again) {
    if (uri != nullptr && again->uri == uri) {
      record->requester = again->requester;
      record->folder = again->folder;
      retries.erase(again);
      break;
    }
  }
  live_records().insert(record);
  g_object_set_data_full(G_OBJECT(download), kRecordKey, record, [](gpointer gone) {
    live_records().erase(static_cast<DownloadRecord*>(gone));
    delete static_cast<DownloadRecord*>(gone);
  });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

std::size_t GtkEngine::running_downloads(WindowId id) {
  std::size_t count = 0;
  for (const DownloadRecord* record : live_records()) {
    if (record->engine == this && record->window == id && running(*record)) ++count;
  }
  return count;
}

void GtkEngine::cancel_downloads(WindowId id) {
  std::vector<WebKitDownload*> cancelled;
  for (DownloadRecord* record : live_records()) {
    if (record->engine != this || record->window != id || !running(*record)) continue;
    // The window may go, and the program with it, before the engine reports
    // the cancel: the row and the folder say so now.
    record->failed = true;
    unlink(record->path.c_str());
    record->row->set_failed(policy::download_failure_text(policy::DownloadFailure::kCancelled), nullptr);
    cancelled.push_back(record->download);
  }
  // Cancelling can drop their records.
  for (WebKitDownload* download : cancelled) webkit_download_cancel(download);
}

// A question over the window, the first answer the default; one at a time.
bool GtkEngine::ask_close_question(WindowId id, const policy::CloseQuestion& question) {
  constexpr const char* kQuestionKey = "velmor-close-question";
  enum : int { kKeep = 1, kClose = 2 };
  EngineWindow* w = find(id);
  if (w == nullptr) return false;
  if (auto* shown = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(w->window), kQuestionKey))) {
    gtk_window_present(GTK_WINDOW(shown));
    return true;
  }
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(w->window), flags, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                             "%s", question.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), gtk_window_get_title(GTK_WINDOW(w->window)));
  // Mnemonics from the labels' first letters: K(eep), C(ancel).
  const std::string keep = "_" + question.keep_label;
  const std::string close = "_" + question.close_label;
  gtk_dialog_add_button(GTK_DIALOG(dialog), close.c_str(), kClose);
  gtk_dialog_add_button(GTK_DIALOG(dialog), keep.c_str(), kKeep);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kKeep);
  g_object_set_data(G_OBJECT(w->window), kQuestionKey, dialog);
  struct Asked {
    GtkEngine* engine;
    WindowId id;
    GtkWidget* window;
  };
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* shown, int response, gpointer data) {
        const auto* asked = static_cast<const Asked*>(data);
        g_object_set_data(G_OBJECT(asked->window), kQuestionKey, nullptr);
        GtkEngine* engine = asked->engine;
        const WindowId window = asked->id;
        gtk_widget_destroy(GTK_WIDGET(shown));  // frees `asked`
        // Escape, the dialog's own close: the window stays, as with Keep.
        engine->events().close_question_answered(window, response == kClose);
      }),
      new Asked{this, id, w->window}, [](gpointer gone, GClosure*) { delete static_cast<Asked*>(gone); },
      GConnectFlags(0));
  g_log("velmor", G_LOG_LEVEL_DEBUG, "close question: %s", question.text.c_str());
  gtk_widget_show(dialog);
  return true;
}

void connect_downloads(EngineWindow& w, WebKitWebContext* context) {
  // One web context serves every window: connected once.
  if (g_object_get_data(G_OBJECT(context), kConnectedKey) != nullptr) return;
  g_object_set_data(G_OBJECT(context), kConnectedKey, GINT_TO_POINTER(1));
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), w.engine);
}

}  // namespace shell::gtk
