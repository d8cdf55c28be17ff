#pragma once
// Downloads: who may save a file, and under which name.
//
//   requester (the document that started it)   → outcome
//   a home-site document                        → kSave into the user's download
//                                                  folder, under safe_file_name()
//                                                  and never over an existing file
//   any other document, or nobody the engine    → kCancel, before a byte is
//   can name                                       written
//
// No engine types, no file system: the engine creates the file (exclusively,
// trying numbered_file_name(name, 1), (…, 2), … while the name is taken).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/policy/site.h"

namespace shell::policy {

enum class DownloadOutcome { kSave, kCancel };

struct DownloadRequest {
  Requester requester = Requester::kOther;
  std::string_view suggested_name;  // from the server or the page; untrusted
  std::string_view url;             // what is downloaded, for a name when none is suggested
};

struct DownloadDecision {
  DownloadOutcome outcome = DownloadOutcome::kCancel;
  std::string file_name;  // safe; set for kSave only
  // Set by the shell (decide_download_window) for kSave: the window whose
  // download bar shows it, when not the one it started in.
  std::optional<std::uint32_t> shown_in_window;
};

DownloadDecision decide_download(const DownloadRequest& request);

// Where a saved download shows, and what becomes of a window that was
// opened for it alone:
//
//   the window it started in                          outcome
//   ------------------------------------------------  --------------------------------
//   one a page opened, no document shown yet, its     kOpenerBarAndCloseWindow: the
//   opener still open                                 opener's bar; the blank window goes
//   any other                                         kOwnBar
enum class DownloadWindowOutcome { kOwnBar, kOpenerBarAndCloseWindow };

struct DownloadWindowRequest {
  bool opened_by_page = false;
  bool shows_document = false;
  bool opener_open = false;
};

DownloadWindowOutcome decide_download_window(const DownloadWindowRequest& request);

// A name that is safe to create in the download folder on Linux and Windows:
// the last path component only (no folder parts), well-formed UTF-8 (a byte
// that is not becomes '_'), without control, invisible or direction-changing
// characters, without leading dots or spaces (no hidden files), without
// characters Windows refuses or trailing dots and spaces, not a Windows device
// name (CON, CONIN$, COM1, LPT\u00B2, … with any extension), at most
// kMaxFileNameBytes bytes with the extension kept. Falls back to the URL's
// last path segment, then "download". Applied to its own result it gives the
// same name.
std::string safe_file_name(std::string_view suggested_name, std::string_view url);

// The n-th alternative to a taken name: "report (1).csv" for n = 1; the name
// itself for n = 0.
std::string numbered_file_name(std::string_view name, unsigned n);

inline constexpr std::size_t kMaxFileNameBytes = 200;

// The download bar's texts and timing. No engine types: the engine reports
// bytes and its error, the bar shows what these say.

using DownloadClock = std::chrono::steady_clock;

// Bytes per second over the last moments: each interval of at least
// kMinInterval moves the estimate part of the way to its own rate, so that
// one slow or fast burst does not make the time left jump.
class DownloadRate {
 public:
  static constexpr std::chrono::milliseconds kMinInterval{500};
  // How far one interval moves the estimate (0..1).
  static constexpr double kWeight = 0.3;

  // `received`: every byte so far, at `now`.
  void add(std::uint64_t received, DownloadClock::time_point now);
  // Nothing until an interval has been measured, or while nothing arrives.
  std::optional<double> bytes_per_second() const;
  // Whole seconds, rounded up; nothing when the total or the rate is not known.
  std::optional<std::chrono::seconds> time_left(std::uint64_t received, std::optional<std::uint64_t> total) const;

 private:
  std::optional<DownloadClock::time_point> mark_time_;
  std::uint64_t mark_bytes_ = 0;
  std::optional<double> rate_;
};

struct DownloadProgress {
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;  // nothing when the server did not say
  std::optional<std::chrono::seconds> left;
};

// "2.1 of 6.0 MB · 6 s left": both sizes in the unit of the larger (bytes,
// kB, MB, GB; 1000-based), and only the parts known: "2.1 MB" without a
// total, no time left without a rate.
std::string download_progress_text(const DownloadProgress& progress);

// Why a download stopped, from the engine's error.
enum class DownloadFailure {
  kCancelled,     // the user's Cancel, or the window closing with it
  kNetworkLost,   // the connection failed or ended early
  kDiskFull,      // the file could not be written: no space left
  kCannotWrite,   // the file could not be written otherwise
  kOther,
};

// "Cancelled", "Failed — network lost", …: what a failed row says.
std::string download_failure_text(DownloadFailure failure);

// Saved rows fold into one line ("3 files saved · Show in folder") once
// each has shown for kFoldSavedAfter, so that the bar stays one line high;
// never while the pointer is on the bar (the user may be reaching for
// Open), and running or failed rows never.
inline constexpr std::chrono::seconds kFoldSavedAfter{5};

struct DownloadRowFold {
  // Nothing for a row still running or failed.
  std::optional<DownloadClock::time_point> saved_at;
  bool pointer_on_bar = false;
  DownloadClock::time_point now;
};

bool row_folds(const DownloadRowFold& row);

// The folded line's text: "report.pdf saved" for one file (its name reads
// better than a count), "3 files saved" for more.
std::string folded_downloads_text(std::size_t count, std::string_view only_name);

}  // namespace shell::policy
