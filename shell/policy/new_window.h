#pragma once
// What happens when a page asks for a new window (script window.open, a link
// or form with a new-window target, a middle click, a context-menu entry).
//
//   requester            target                          gesture  outcome
//   -------------------  ------------------------------  -------  -----------------
//   home-site document   home site (http/https), about:blank  any  kOpenVelmorWindow
//   home-site document   other http, https, mailto, tel  yes      kHandToDesktop
//   home-site document   anything else                   —        kNothing
//   other or unknown     http, https                     yes      kHandToDesktop
//   other or unknown     anything else                   —        kNothing
//
// A page from another site never gets a window of ours, and never reaches
// the desktop without a user's gesture; where an engine cannot say who
// asked, the requester counts as "other". Nothing here talks to an engine.

#include <functional>
#include <optional>
#include <string_view>

#include "shell/url/url.h"

namespace shell::policy {

// Whether a document at this address belongs to the home site.
using HomeRule = std::function<bool(const url::Url&)>;

struct NewWindowRequest {
  // The address the new window would load; empty for a blank window.
  std::string_view target_url;
  // The address of the document that asked; nullopt when the engine cannot
  // tell.
  std::optional<std::string_view> requester_url;
  bool user_gesture = false;
};

enum class NewWindowOutcome {
  kOpenVelmorWindow,  // a window of ours: same profile, guard, scripts, bridge
  kHandToDesktop,     // the target goes to the desktop's handler, once
  kNothing,
};

[[nodiscard]] NewWindowOutcome decide_new_window(const NewWindowRequest& request, const HomeRule& is_home);

}  // namespace shell::policy
