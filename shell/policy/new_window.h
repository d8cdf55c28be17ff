#pragma once
// What happens when a page asks for a new window (script window.open, a link
// or form with a new-window target, a middle click, a context-menu entry).
//
//   requester            target                               gesture  outcome
//   -------------------  -----------------------------------  -------  -----------------
//   home-site document   home site (http/https), about:blank  any      kOpenVelmorWindow
//   home-site document   other http, https, mailto, tel       yes      kHandToDesktop
//   home-site document   anything else                        —        kNothing
//   other or unknown     http, https                          yes      kHandToDesktop
//   other or unknown     anything else                        —        kNothing
//
// The requester is judged by Site::is_home_document (https only). A page
// from another site never gets a window of ours, and never reaches the
// desktop without a user's gesture; where an engine cannot say who asked,
// the requester counts as "other". Nothing here talks to an engine.

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/policy/site.h"

namespace shell::policy {

struct NewWindowRequest {
  // The address the new window would load; empty for a blank window.
  std::string_view url;
  // The address of the document that asked; nullopt when the engine cannot
  // tell, which counts as a page of another site.
  std::optional<std::string_view> requester_url;
  bool user_gesture = false;
  // The size the request's features asked for, if any; not part of the
  // decision.
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
};

enum class NewWindowOutcome {
  kOpenVelmorWindow,  // a window of ours: same profile, guard, scripts, bridge
  kHandToDesktop,     // the target goes to the desktop's handler, once
  kNothing,
};

[[nodiscard]] NewWindowOutcome decide_new_window(const NewWindowRequest& request, const Site& site);

}  // namespace shell::policy
