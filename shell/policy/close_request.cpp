/*
 * Decides whether a close goes ahead at once, and walks several windows through their answers one
 * at a time. In CloseSequence, next_ is the index after the window being asked and over_ marks the
 * end; start must come first, since until then asking names no window and answers are ignored.
 */
#include "shell/policy/close_request.h"

#include <algorithm>
#include <utility>

namespace shell::policy {

CloseOutcome decide_close(const CloseRequest& request) {
  if (request.cause == CloseCause::kSessionEnding) return CloseOutcome::kCloseNow;
  const CloseOutcome ask =
      request.downloads_running > 0 ? CloseOutcome::kAskAboutDownloads : CloseOutcome::kAskPage;
  if (!request.page_last_asked) return ask;
  // A time before the last ask cannot come from a steady clock; treat it as
  // insisting rather than ask forever.
  if (request.now < *request.page_last_asked) return CloseOutcome::kCloseNow;
  // Asked at 10 s, a close at 14 s comes 4000 ms later and goes through; at exactly 15 s the gap
  // is not below 5000 ms, so it asks again.
  return request.now - *request.page_last_asked < kRepeatedClose ? CloseOutcome::kCloseNow : ask;
}

CloseQuestion downloads_close_question(std::size_t downloads_running) {
  if (downloads_running <= 1) {
    return {"A download is still running \u2014 cancel it and close?", "Keep the window open",
            "Cancel the download and close"};
  }
  return {std::to_string(downloads_running) + " downloads are still running \u2014 cancel them and close?",
          "Keep the window open", "Cancel the downloads and close"};
}

CloseSequence::Next CloseSequence::start() {
  next_ = 0;
  over_ = false;
  return ask_next();
}

CloseSequence::Next CloseSequence::ask_next() {
  if (next_ == windows_.size()) {
    over_ = true;
    return {Step::kCloseAll};
  }
  return {Step::kAsk, windows_[next_++]};
}

std::optional<std::uint32_t> CloseSequence::asking() const {
  if (over_ || next_ == 0) return std::nullopt;
  return windows_[next_ - 1];
}

CloseSequence::Next CloseSequence::answered(std::uint32_t window, bool may_leave) {
  if (asking() != window) return {Step::kWait};
  if (!may_leave) {
    over_ = true;
    return {Step::kEnd};
  }
  return ask_next();
}

CloseSequence::Next CloseSequence::gone(std::uint32_t window) {
  if (over_) return {Step::kWait};
  if (asking() == window) return ask_next();
  // Only windows from next_ on are searched: erasing one already asked would shift the rest down
  // and skip a window.
  auto later = std::find(windows_.begin() + static_cast<std::ptrdiff_t>(next_), windows_.end(), window);
  if (later != windows_.end()) windows_.erase(later);
  return {Step::kWait};
}

}  // namespace shell::policy
