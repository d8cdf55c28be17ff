/*
 * Maps the cause of a failed load to what the window shows, the words for it and the wait before
 * the next try. No attempt count or timer is kept here: the caller passes in the attempt number
 * and the seconds left.
 */
#include "shell/policy/load_failure.h"

#include <algorithm>

namespace shell::policy {

LoadFailureOutcome decide_load_failure(const LoadFailure& failure) {
  // There is no default label, so a compiler that warns about unhandled enumerators points here
  // when a kind is added.
  switch (failure.kind) {
    case LoadFailureKind::kCancelled: return LoadFailureOutcome::kKeepPage;
    case LoadFailureKind::kNameNotResolved:
    case LoadFailureKind::kConnectionRefused:
    case LoadFailureKind::kConnectionReset:
    case LoadFailureKind::kTimedOut:
    case LoadFailureKind::kTlsFailed:
    case LoadFailureKind::kNetworkUnreachable:
    case LoadFailureKind::kEmptyHttpError:
    case LoadFailureKind::kOther: return LoadFailureOutcome::kShowUnreachable;
  }
  return LoadFailureOutcome::kShowUnreachable;
}

bool shows_http_answer(int status, std::uint64_t body_length) {
  // A 404 with one byte of body is shown and an empty 404 is not; an empty 204 passes on its
  // status alone.
  return status < 400 || body_length > 0;
}

std::chrono::milliseconds retry_delay(unsigned attempt) {
  // Catches 0 as well, for which attempt - 1 would wrap around to a huge unsigned value.
  if (attempt <= 1) return kFirstRetryDelay;
  // Doubling stops well before the count could overflow the shift.
  const unsigned doublings = std::min(attempt - 1, 8u);
  // Attempts 2, 3 and 4 wait 4, 8 and 16 s; attempt 5 would reach 32 s and is cut to 30 s.
  return std::min(kFirstRetryDelay * (1u << doublings), kMaxRetryDelay);
}

std::string retry_address(std::string_view failed_address, bool failed_address_is_home,
                          std::string_view start_address) {
  // An empty failed address gives the start address even when it is flagged as home.
  return std::string(failed_address_is_home && !failed_address.empty() ? failed_address : start_address);
}

FailureWords failure_words(const LoadFailure& failure) {
  constexpr std::string_view kUnreachable = "Can't reach the site";
  switch (failure.kind) {
    case LoadFailureKind::kEmptyHttpError:
      return {"The site answered with error " + std::to_string(failure.http_status), "It sent nothing to show."};
    case LoadFailureKind::kConnectionRefused: return {std::string(kUnreachable), "The site refused the connection."};
    case LoadFailureKind::kNameNotResolved:
      return {"Can't find the site", "The site's name could not be found. Check the network connection."};
    case LoadFailureKind::kNetworkUnreachable:
      return {"No connection", "This computer is not connected to a network."};
    case LoadFailureKind::kConnectionReset:
      return {"The connection was interrupted", "The connection to the site was cut off before the page arrived."};
    case LoadFailureKind::kTimedOut: return {std::string(kUnreachable), "The site took too long to answer."};
    case LoadFailureKind::kTlsFailed:
      return {std::string(kUnreachable), "A secure connection to the site could not be set up."};
    // decide_load_failure keeps the page for kCancelled, so its general words here are just a
    // fallback.
    case LoadFailureKind::kCancelled:
    case LoadFailureKind::kOther: break;
  }
  return {std::string(kUnreachable), "The page could not be loaded."};
}

std::string retry_status(std::optional<std::chrono::seconds> seconds_left) {
  if (!seconds_left || seconds_left->count() <= 0) return std::string(kRetryTrying);
  return std::string(kRetryCountdownBefore) + std::to_string(seconds_left->count()) +
         std::string(kRetryCountdownAfter);
}

// 2500 ms gives 3 and 2000 ms gives 2; a negative delay counts as 0.
std::chrono::seconds countdown_seconds(std::chrono::milliseconds delay) {
  // Rounded up: the try never comes before the count reaches zero.
  return std::chrono::ceil<std::chrono::seconds>(std::max(delay, std::chrono::milliseconds(0)));
}

}  // namespace shell::policy
