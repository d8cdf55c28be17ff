#include "shell/policy/new_window.h"

namespace shell::policy {
namespace {

bool is_web(const url::Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

bool is_blank(std::string_view target) { return target.empty() || target == "about:blank"; }

}  // namespace

NewWindowOutcome decide_new_window(const NewWindowRequest& request, const Site& site) {
  const bool home_asks = request.requester_url && site.is_home_document(*request.requester_url);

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

}  // namespace shell::policy
