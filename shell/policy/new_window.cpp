#include "shell/policy/new_window.h"

#include <algorithm>

namespace shell::policy {
namespace {

bool is_web(const url::Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

bool is_blank(std::string_view target) { return target.empty() || target == "about:blank"; }

}  // namespace

std::optional<std::string_view> new_window_requester(const NewWindowRequest& request) {
  if (request.requester_url) return request.requester_url;
  // A window without a gesture is the page's own doing, not the user's:
  // whichever document the user last touched did not ask for it.
  if (request.user_gesture) return request.activated_document;
  return std::nullopt;
}

NewWindowOutcome decide_new_window(const NewWindowRequest& request, const Site& site) {
  const auto requester = new_window_requester(request);
  const bool home_asks = requester && site.is_home_document(*requester);

  if (home_asks && is_blank(request.url)) return NewWindowOutcome::kOpenVelmorWindow;
  const auto target = url::Url::parse(request.url);
  if (!target) return NewWindowOutcome::kNothing;
  if (home_asks && is_web(*target) && site.is_home_host(*target)) return NewWindowOutcome::kOpenVelmorWindow;
  if (!request.user_gesture || !Site::may_leave_app(*target)) return NewWindowOutcome::kNothing;
  if (is_web(*target)) return NewWindowOutcome::kHandToDesktop;
  // Mail and phone addresses are the home site's to hand over, not a
  // stranger's: a frame could otherwise fill a mail with text of its choice.
  return home_asks ? NewWindowOutcome::kHandToDesktop : NewWindowOutcome::kNothing;
}

void UserActivations::activated(std::string_view origin, Clock::time_point at) {
  current_ = std::string(origin);
  auto it = std::find_if(seen_.begin(), seen_.end(), [&](const Seen& seen) { return seen.origin == origin; });
  if (it != seen_.end()) {
    it->at = at;
    return;
  }
  if (seen_.size() == kMaxOrigins) {
    seen_.erase(std::min_element(seen_.begin(), seen_.end(), [](const Seen& a, const Seen& b) { return a.at < b.at; }));
  }
  seen_.push_back({std::string(origin), at});
}

std::optional<std::string_view> UserActivations::document(Clock::time_point now) const {
  if (!current_) return std::nullopt;
  for (const Seen& seen : seen_) {
    if (seen.origin != *current_ && now - seen.at < kGestureLifetime) return std::nullopt;
  }
  return std::string_view(*current_);
}

}  // namespace shell::policy
