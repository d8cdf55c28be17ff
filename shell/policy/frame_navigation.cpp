#include "shell/policy/frame_navigation.h"

#include <array>

namespace shell::policy {

bool frame_may_load_scheme(std::string_view url) {
  // Compared as the start of the address, case-insensitively, as a scheme
  // is; the engine has already parsed what it reports.
  constexpr std::array<std::string_view, 5> kLoadable = {"http:", "https:", "about:", "data:", "blob:"};
  for (std::string_view scheme : kLoadable) {
    if (url.size() < scheme.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < scheme.size() && same; ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == scheme[i];
    }
    if (same) return true;
  }
  return false;
}

FrameNavigationOutcome decide_frame_navigation(const FrameNavigationRequest& request) {
  switch (request.frame) {
    case NavigationFrame::kTopLevel:
      return FrameNavigationOutcome::kAskGuard;
    case NavigationFrame::kChild:
      return frame_may_load_scheme(request.url) ? FrameNavigationOutcome::kLoad : FrameNavigationOutcome::kRefuse;
    case NavigationFrame::kUnknown:
      break;
  }
  if (frame_may_load_scheme(request.url)) return FrameNavigationOutcome::kLoad;
  return request.user_gesture ? FrameNavigationOutcome::kAskGuard : FrameNavigationOutcome::kRefuse;
}

}  // namespace shell::policy
