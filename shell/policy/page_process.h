#pragma once
// What a window gets when the process behind its page is gone (a crash, an
// out-of-memory kill, the engine's browser process failing).
//
//   death                                        outcome
//   the first, or more than 10 s after the last  reload the page that was shown
//   within 10 s of the previous one              the shell's "page stopped" page,
//                                                with "Reload"; no loop of reloads
//
// Time is given by the caller, so the rule is tested without waiting.

#include <chrono>
#include <optional>

namespace shell::policy {

enum class PageProcessOutcome { kReload, kShowStopped };

inline constexpr std::chrono::seconds kCrashLoopWindow{10};

class PageProcessRule {
 public:
  using Clock = std::chrono::steady_clock;

  // The page's process died at `now`.
  PageProcessOutcome on_process_gone(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_death_;
};

}  // namespace shell::policy
