/*
 * Keeps cancelled addresses in a queue, oldest first; both public calls drop expired entries
 * before anything else, so neither a match nor the size check sees a stale one.
 */
#include "shell/webview2/refused_navigations.h"

#include <algorithm>
#include <utility>

namespace shell::webview2 {

void RefusedNavigations::cancelled(std::string uri, Clock::time_point now) {
  forget_expired(now);
  // A 33rd live cancel pushes out the oldest.
  if (entries_.size() == kCapacity) entries_.pop_front();
  entries_.push_back(Entry{std::move(uri), now});
}

bool RefusedNavigations::take(std::string_view uri, Clock::time_point now) {
  forget_expired(now);
  const auto match = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.uri == uri; });
  if (match == entries_.end()) return false;
  entries_.erase(match);
  return true;
}

void RefusedNavigations::forget_expired(Clock::time_point now) {
  while (!entries_.empty() && now - entries_.front().at > kLifetime) entries_.pop_front();
}

}  // namespace shell::webview2
