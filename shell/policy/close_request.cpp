#include "shell/policy/close_request.h"

namespace shell::policy {

CloseOutcome decide_close(const CloseRequest& request) {
  if (request.cause == CloseCause::kSessionEnding) return CloseOutcome::kCloseNow;
  if (!request.page_last_asked) return CloseOutcome::kAskPage;
  // A time before the last ask cannot come from a steady clock; treat it as
  // insisting rather than ask forever.
  if (request.now < *request.page_last_asked) return CloseOutcome::kCloseNow;
  return request.now - *request.page_last_asked < kRepeatedClose ? CloseOutcome::kCloseNow : CloseOutcome::kAskPage;
}

}  // namespace shell::policy
