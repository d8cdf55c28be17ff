#pragma once
// What a failed top-level load of a window shows, and when it is tried again.
//
//   failure                                  shows                   tried again
//   name not resolved, refused, reset,       the shell's page, in    by itself, on the schedule
//   timed out, TLS failed at the connection, words by cause          below, and at once when the
//   network unreachable, other engine error  (failure_words)         network comes back or the
//                                                                    user reloads
//   HTTP error answer with a body            the site's own page     no (nothing failed)
//   HTTP error answer with an empty body     the shell's page        as above
//   cancelled (by the shell or the user)     nothing; the page stays no
//
// The schedule: 2 s after the first failure, then doubling, at most 30 s.
// What loads when the site answers: the address the user was going to if it
// is a home-site address, else the start address.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell::policy {

enum class LoadFailureKind {
  kCancelled,
  kNameNotResolved,
  kConnectionRefused,
  kConnectionReset,
  kTimedOut,
  kTlsFailed,
  kNetworkUnreachable,
  kEmptyHttpError,  // an HTTP error status with nothing to show
  kOther,           // any other engine failure: its error page is never shown
};

struct LoadFailure {
  LoadFailureKind kind = LoadFailureKind::kOther;
  int http_status = 0;  // for kEmptyHttpError
};

enum class LoadFailureOutcome {
  kKeepPage,          // nothing to show: the current document stays
  kShowUnreachable,   // the shell's page, retried by itself
};

LoadFailureOutcome decide_load_failure(const LoadFailure& failure);

// Whether an HTTP answer is one to show as it is. An error status with an
// empty body would leave a blank window; every other answer is the site's.
bool shows_http_answer(int status, std::uint64_t body_length);

// The wait before automatic attempt `attempt` (1 for the first retry after
// a failure).
std::chrono::milliseconds retry_delay(unsigned attempt);
inline constexpr std::chrono::milliseconds kFirstRetryDelay{2000};
inline constexpr std::chrono::milliseconds kMaxRetryDelay{30000};

// Where a retry goes: `failed_address` when the home rule allowed it, else
// the window's start address.
std::string retry_address(std::string_view failed_address, bool failed_address_is_home,
                          std::string_view start_address);

// What the shell's page says, by cause (the first matching row):
//
//   cause                        heading                              detail
//   HTTP error, empty body       "The site answered with error N"     it sent nothing to show
//   refused                      "Can't reach the site"               it refused the connection
//   name not resolved            "Can't find the site"                its name could not be found
//   network unreachable          "No connection"                      this computer is not connected
//   reset (during TLS included)  "The connection was interrupted"     cut off before the page arrived
//   timed out                    "Can't reach the site"               it took too long to answer
//   TLS failed otherwise         "Can't reach the site"               no secure connection could be set up
//   anything else                "Can't reach the site"               the page could not be loaded
//
// A certificate the site failed has a page of its own; a connection cut
// during the handshake is no proof of anything, so it reads as a reset.
struct FailureWords {
  std::string heading;
  std::string detail;  // one plain sentence
};
FailureWords failure_words(const LoadFailure& failure);

// The line under them, counting down to the next automatic try:
// "Trying again in 27 s…", or "Trying…" while a try is under way
// (`seconds_left` nullopt or 0).
std::string retry_status(std::optional<std::chrono::seconds> seconds_left);
// Its words around the number, for a page that counts by itself.
inline constexpr std::string_view kRetryCountdownBefore = "Trying again in ";
inline constexpr std::string_view kRetryCountdownAfter = " s\u2026";
inline constexpr std::string_view kRetryTrying = "Trying\u2026";
// The seconds the page counts down from for a retry after `delay`.
std::chrono::seconds countdown_seconds(std::chrono::milliseconds delay);

}  // namespace shell::policy
