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
// Who asked: the request's Referer where it names a document; otherwise,
// after a user's gesture, the document that had the user's latest
// activation (click, key, touch). A blank window, a noreferrer or
// noopener window and a page whose referrer policy sends nothing make no
// request that names them, and the gesture a window.open needs is the one
// the user gave that document. Without either, the requester is unknown.
//
// The requester is judged by Site::is_home_document (https only). A page
// from another site never gets a window of ours, and never reaches the
// desktop without a user's gesture; where an engine cannot say who asked,
// the requester counts as "other". Nothing here talks to an engine.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/policy/site.h"

namespace shell::policy {

struct NewWindowRequest {
  // The address the new window would load; empty for a blank window.
  std::string_view url;
  // The address of the document that asked; nullopt when the engine cannot
  // tell, which counts as a page of another site.
  std::optional<std::string_view> requester_url;
  bool user_gesture = false;
  // The document (address or serialised origin) that had the user's latest
  // activation in the opener's page; nullopt when the engine cannot say
  // (activations in documents of more than one origin within the time a
  // gesture lasts count as that). Asked only when requester_url is not set.
  std::optional<std::string_view> activated_document;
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

// The document a request counts as coming from (see the table's notes);
// nullopt when no one can be named.
[[nodiscard]] std::optional<std::string_view> new_window_requester(const NewWindowRequest& request);

[[nodiscard]] NewWindowOutcome decide_new_window(const NewWindowRequest& request, const Site& site);

// The user's activations (a trusted click, key or touch) in one page, as an
// engine sees them document by document, and which document a request made
// with the user's gesture now comes from (NewWindowRequest::activated_document):
//
//   latest report                          another origin activated  document
//                                          within kGestureLifetime
//   -------------------------------------  ------------------------  --------------
//   none, or focus left a document          —                         nullopt
//   activation in a document of origin O    no                        O
//   activation in a document of origin O    yes                       nullopt
//
// A gesture outlives its event for a while (an engine hands it on to the
// document's timers), so a document activated a moment ago could still be
// the one asking: then no one is named. A document the engine could not
// watch (a frame's initial about:blank) is never named: focus entering it
// leaves the document before it.
class UserActivations {
 public:
  using Clock = std::chrono::steady_clock;
  // WebKit hands a gesture on to timers of up to one second.
  static constexpr std::chrono::milliseconds kGestureLifetime{1000};
  // Origins remembered; the oldest is forgotten first, counting as long ago.
  static constexpr std::size_t kMaxOrigins = 16;

  void activated(std::string_view origin, Clock::time_point at);
  void focus_left() { current_.reset(); }
  [[nodiscard]] std::optional<std::string_view> document(Clock::time_point now) const;

 private:
  struct Seen {
    std::string origin;
    Clock::time_point at;
  };
  std::optional<std::string> current_;
  std::vector<Seen> seen_;  // by origin, the latest activation of each
};

}  // namespace shell::policy
