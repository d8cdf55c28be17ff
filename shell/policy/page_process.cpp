/*
 * Spots a crash loop by timing each death against the one before, whatever that one's outcome was.
 */
#include "shell/policy/page_process.h"

namespace shell::policy {

PageProcessOutcome PageProcessRule::on_process_gone(Clock::time_point now) {
  const bool in_loop = last_death_ && now - *last_death_ <= kCrashLoopWindow;
  last_death_ = now;
  return in_loop ? PageProcessOutcome::kShowStopped : PageProcessOutcome::kReload;
}

}  // namespace shell::policy
