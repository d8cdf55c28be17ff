#pragma once
// Whether a request to close a window lets the page have its say first.
//
//   cause          | the page was last asked          | outcome
//   ---------------+----------------------------------+-------------
//   user           | never                            | ask the page
//   user           | kRepeatedClose ago or longer     | ask the page
//   user           | less than kRepeatedClose ago     | close now
//   session ending | any time, or never               | close now
//
// Asking the page runs its beforeunload handler, which may have the engine
// ask the user "leave?". A page cannot hold the app open: closing again
// soon after, or the session ending (logout, shutdown), closes without
// asking.

#include <chrono>
#include <optional>

namespace shell::policy {

using CloseClock = std::chrono::steady_clock;

// How soon a second close request counts as insisting.
inline constexpr std::chrono::milliseconds kRepeatedClose{5000};

enum class CloseCause {
  // The title bar's button, Alt+F4, the window manager's close.
  kUser,
  // The user's session is ending, or the system asks the program to end.
  kSessionEnding,
};

enum class CloseOutcome {
  kAskPage,
  kCloseNow,
};

struct CloseRequest {
  CloseCause cause = CloseCause::kUser;
  CloseClock::time_point now;
  // When this window's page was last asked; nothing when never.
  std::optional<CloseClock::time_point> page_last_asked;
};

CloseOutcome decide_close(const CloseRequest& request);

}  // namespace shell::policy
