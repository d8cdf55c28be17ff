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
// Before the page, the user: while downloads run in the windows that would
// close, a user's close (not insisting) asks "A download is still running —
// cancel it and close?" first; keeping the window ends there, cancelling
// goes on to the page. That question is the shell's, not the page's, and
// does not count as asking it.
//
// Asking the page runs its beforeunload handler, which may have the engine
// ask the user "leave?". A page cannot hold the app open: closing again
// soon after, or the session ending (logout, shutdown), closes without
// asking.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  // Ask the user about the running downloads (close_question) first.
  kAskAboutDownloads,
};

struct CloseRequest {
  CloseCause cause = CloseCause::kUser;
  CloseClock::time_point now;
  // When this window's page was last asked; nothing when never.
  std::optional<CloseClock::time_point> page_last_asked;
  // Downloads running in this window and those that close with it.
  std::size_t downloads_running = 0;
};

CloseOutcome decide_close(const CloseRequest& request);

// The question kAskAboutDownloads asks, with its two answers; the first
// keeps the window open and is the default.
struct CloseQuestion {
  std::string text;
  std::string keep_label;
  std::string close_label;
};

// For `downloads_running` (at least one) downloads.
CloseQuestion downloads_close_question(std::size_t downloads_running);

// Closing a window that takes others with it (the windows its pages opened,
// and theirs) when kAskPage says its page has its say: every one of those
// pages has it, one question at a time, and nothing closes before all agree.
//
//   event                               state                   next
//   ----------------------------------  ----------------------  ----------------------------
//   start                               —                       kAsk the window closed first,
//                                                               then the others in their order
//   the page asked may leave            more windows to ask     kAsk the next one
//   the page asked may leave            none left               kCloseAll
//   the page asked stays                —                       kEnd: every window stays open
//   a window not yet asked is gone      —                       kWait (it is skipped)
//   the window asked is gone            as "may leave"
//   an answer from another window, or   —                       kWait
//   after the end
//
// A page that never answers holds nothing: a second close request within
// kRepeatedClose closes them all (decide_close), as for one window.
class CloseSequence {
 public:
  enum class Step { kAsk, kCloseAll, kEnd, kWait };
  struct Next {
    Step step = Step::kWait;
    std::uint32_t window = 0;  // for kAsk
    friend bool operator==(const Next&, const Next&) = default;
  };

  // `windows` in asking order; not empty.
  explicit CloseSequence(std::vector<std::uint32_t> windows) : windows_(std::move(windows)) {}

  Next start();
  Next answered(std::uint32_t window, bool may_leave);
  Next gone(std::uint32_t window);
  bool over() const { return over_; }
  // The window whose page is being asked; nothing once over.
  std::optional<std::uint32_t> asking() const;

 private:
  Next ask_next();

  std::vector<std::uint32_t> windows_;
  std::size_t next_ = 0;
  bool over_ = false;
};

}  // namespace shell::policy
