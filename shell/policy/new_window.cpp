#include "shell/policy/new_window.h"

namespace shell::policy {
namespace {

bool is_web(const url::Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

bool is_blank(std::string_view target) { return target.empty() || target == "about:blank"; }

}  // namespace

NewWindowOutcome decide_new_window(const NewWindowRequest& request, const HomeRule& is_home) {
  std::optional<url::Url> requester;
  if (request.requester_url) requester = url::Url::parse(*request.requester_url);
  const bool home_asks = requester && is_web(*requester) && is_home(*requester);

  if (home_asks && is_blank(request.target_url)) return NewWindowOutcome::kOpenVelmorWindow;
  const auto target = url::Url::parse(request.target_url);
  if (!target) return NewWindowOutcome::kNothing;
  if (home_asks && is_web(*target) && is_home(*target)) return NewWindowOutcome::kOpenVelmorWindow;
  if (!request.user_gesture) return NewWindowOutcome::kNothing;
  if (is_web(*target)) return NewWindowOutcome::kHandToDesktop;
  // Mail and phone addresses are the home site's to hand over, not a
  // stranger's: a frame could otherwise fill a mail with text of its choice.
  const bool mail_or_phone = target->scheme() == "mailto" || target->scheme() == "tel";
  if (home_asks && mail_or_phone) return NewWindowOutcome::kHandToDesktop;
  return NewWindowOutcome::kNothing;
}

}  // namespace shell::policy
