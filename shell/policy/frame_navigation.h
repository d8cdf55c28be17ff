#pragma once
// What happens to a navigation that is not known to be the top-level
// document's own: a frame's, or one whose engine does not say which frame
// it is for.
//
//   frame             engine_loads_scheme       gesture  outcome
//   ----------------  ------------------------  -------  ------------
//   top level         any                       —        kAskGuard
//   child frame       yes                       —        kLoad
//   child frame       no                        —        kRefuse
//   unknown           yes                       —        kLoad
//   unknown           no                        yes      kAskGuard
//   unknown           no                        no       kRefuse
//
// A frame never hands anything to the desktop: only the top-level guard
// does. Where the frame is unknown, a scheme the engine cannot load reaches
// the guard only after a user's gesture (a top-level mail link, say); the
// top-level documents that the engine does load are judged by the guard
// elsewhere (before their request, or at their response).

#include <string_view>

#include "shell/policy/site.h"

namespace shell::policy {

enum class NavigationFrame { kTopLevel, kChild, kUnknown };

struct FrameNavigationRequest {
  std::string_view url;
  NavigationFrame frame = NavigationFrame::kUnknown;
  bool user_gesture = false;
};

enum class FrameNavigationOutcome {
  kLoad,      // the engine loads it in its frame
  kAskGuard,  // the top-level guard decides (and may hand it over)
  kRefuse,    // nothing happens
};

[[nodiscard]] FrameNavigationOutcome decide_frame_navigation(const FrameNavigationRequest& request);

}  // namespace shell::policy
