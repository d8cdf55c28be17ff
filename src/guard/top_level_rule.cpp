// The guard's host rule, in a file of its own: it is linked into the
// program and into the engine's web-process module, which applies it before
// a request is sent, so both sides hold the very same rule.
#include <string_view>

#include "shell/app/internal_scheme.h"
#include "src/config/home_site.h"
#include "src/guard/navigation_guard.h"

namespace velmor {

bool stays_in_window(const shell::url::Url& url) {
  return home_site::is_home_host(url) || url.scheme() == shell::kInternalScheme;
}

bool may_load_at_top_level(const shell::url::Url& url) {
  if (stays_in_window(url)) return true;
#ifdef VELMOR_TEST_LET_THROUGH_HOST
  if (url.serialized_host() == std::string_view(VELMOR_TEST_LET_THROUGH_HOST)) return true;
#endif
  return false;
}

}  // namespace velmor
