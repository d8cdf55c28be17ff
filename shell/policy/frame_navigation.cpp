/*
 * Sorts a navigation by its frame first; the address is tested for child and unknown frames, not
 * for the top level.
 */
#include "shell/policy/frame_navigation.h"

namespace shell::policy {

FrameNavigationOutcome decide_frame_navigation(const FrameNavigationRequest& request) {
  switch (request.frame) {
    case NavigationFrame::kTopLevel:
      return FrameNavigationOutcome::kAskGuard;
    case NavigationFrame::kChild:
      return engine_loads_address(request.url) ? FrameNavigationOutcome::kLoad : FrameNavigationOutcome::kRefuse;
    case NavigationFrame::kUnknown:
      break;
  }
  // Tested before the gesture, so a click on a loadable address gives kLoad, not kAskGuard.
  if (engine_loads_address(request.url)) return FrameNavigationOutcome::kLoad;
  return request.user_gesture ? FrameNavigationOutcome::kAskGuard : FrameNavigationOutcome::kRefuse;
}

}  // namespace shell::policy
