#include "shell/policy/load_failure.h"

#include <algorithm>

namespace shell::policy {

LoadFailureOutcome decide_load_failure(const LoadFailure& failure) {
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
  return status < 400 || body_length > 0;
}

std::chrono::milliseconds retry_delay(unsigned attempt) {
  if (attempt <= 1) return kFirstRetryDelay;
  // Doubling stops well before the count could overflow the shift.
  const unsigned doublings = std::min(attempt - 1, 8u);
  return std::min(kFirstRetryDelay * (1u << doublings), kMaxRetryDelay);
}

std::string retry_address(std::string_view failed_address, bool failed_address_is_home,
                          std::string_view start_address) {
  return std::string(failed_address_is_home && !failed_address.empty() ? failed_address : start_address);
}

std::string unreachable_reason(const LoadFailure& failure) {
  switch (failure.kind) {
    case LoadFailureKind::kNameNotResolved: return "The site's name could not be found.";
    case LoadFailureKind::kConnectionRefused: return "The site refused the connection.";
    case LoadFailureKind::kConnectionReset: return "The connection to the site was cut off.";
    case LoadFailureKind::kTimedOut: return "The site took too long to answer.";
    case LoadFailureKind::kTlsFailed: return "A secure connection to the site could not be made.";
    case LoadFailureKind::kNetworkUnreachable: return "This computer is not connected to a network.";
    case LoadFailureKind::kEmptyHttpError:
      return "The site answered with error " + std::to_string(failure.http_status) + " and nothing to show.";
    case LoadFailureKind::kCancelled:
    case LoadFailureKind::kOther: break;
  }
  return "The page could not be loaded.";
}

}  // namespace shell::policy
