/*
 * Keeps a window's retry state between engine events. A failed load sets the target and counts the
 * attempt, and a site's document clears both. The generation number rises at each of these and at
 * each taken retry, so a retry handed out earlier finds its number outdated.
 */
#include "shell/app/recovery.h"

#include "shell/policy/site.h"

namespace shell {

void Recovery::navigation_requested(std::string_view address, bool allowed) {
  failed_attempts_before_shown_ = 0;
  if (allowed && !policy::is_internal_address(address)) allowed_address_ = std::string(address);
}

void Recovery::document_started(std::string_view address) {
  shown_address_ = std::string(address);
  if (policy::is_internal_address(address)) return;
  // The site answered: nothing is retried any more.
  retry_target_.reset();
  failed_attempts_before_shown_ = failed_attempts_;
  failed_attempts_ = 0;
  ++retry_generation_;
}

std::optional<Recovery::Retry> Recovery::load_failed(std::string_view address, const policy::LoadFailure& failure) {
  if (policy::decide_load_failure(failure) == policy::LoadFailureOutcome::kKeepPage) return std::nullopt;
  // The shell's own pages do not fail over to themselves.
  if (policy::is_internal_address(address)) return std::nullopt;
  retry_target_ = policy::retry_address(address, address == allowed_address_, start_address_);
  // With 3 failures before, document_started saved 3 and zeroed the count; restoring it makes this
  // failure the fourth, so the delay does not start over.
  if (failure.kind == policy::LoadFailureKind::kEmptyHttpError && address == shown_address_) {
    failed_attempts_ = failed_attempts_before_shown_;
  }
  ++failed_attempts_;
  return Retry{*retry_target_, policy::retry_delay(failed_attempts_), ++retry_generation_};
}

std::optional<std::string> Recovery::take_retry(std::optional<std::uint64_t> generation) {
  if (!retry_target_ || (generation && *generation != retry_generation_)) return std::nullopt;
  // The target stays set, so retrying() holds until a site's document starts.
  ++retry_generation_;
  return retry_target_;
}

Recovery::AfterProcessGone Recovery::process_gone(Clock::time_point now) {
  const std::string address = shown_address_.empty() ? start_address_ : shown_address_;
  return {process_rule_.on_process_gone(now), address};
}

}  // namespace shell
