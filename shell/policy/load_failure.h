#pragma once
// What a failed top-level load of a window shows, and when it is tried again.
//
//   failure                                  shows                   tried again
//   name not resolved, refused, reset,       "can't reach the site"  by itself, on the schedule
//   timed out, TLS failed at the connection,                         below, and at once when the
//   network unreachable, other engine error                          network comes back
//   HTTP error answer with a body            the site's own page     no (nothing failed)
//   HTTP error answer with an empty body     "can't reach the site"  as above
//   cancelled (by the shell or the user)     nothing; the page stays no
//
// The schedule: 2 s after the first failure, then doubling, at most 30 s.
// What loads when the site answers: the address the user was going to if it
// is a home-site address, else the start address.

#include <chrono>
#include <cstdint>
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

// One plain line saying why the site cannot be reached.
std::string unreachable_reason(const LoadFailure& failure);

}  // namespace shell::policy
