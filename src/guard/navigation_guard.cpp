#include "src/guard/navigation_guard.h"

#include <string>

#include "shell/app/internal_scheme.h"
#include "shell/opener/external_opener.h"
#include "src/config/home_site.h"

namespace velmor {

void NavigationGuard::operator()(shell::WebView& view, const shell::PageLoadNotice& notice) const {
  if (notice.phase != shell::PageLoadPhase::Started) return;
  const shell::url::Url url = notice.url;

  // Exact text: no case folding, no trailing-dot removal; any scheme, port,
  // path or user information.
  if (auto host = url.serialized_host(); host && (*host == home_site::kHost || *host == home_site::kWwwHost)) return;
  if (url.scheme() == shell::kInternalScheme) return;

  // Looked up only here, so a build without the opener runs until the first
  // foreign page. The opener's result is dropped: the view goes home anyway.
  auto opener = view.services().get<shell::opener::ExternalOpener>();
  (void)opener->open_url(std::string(url.href()), std::nullopt);

  std::string return_script = "window.location.replace('";
  return_script += home_site::kRootAddress;
  return_script += "')";
  (void)view.evaluate_script(std::move(return_script));
}

}  // namespace velmor
