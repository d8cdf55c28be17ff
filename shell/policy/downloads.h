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

}  // namespace shell::policy
