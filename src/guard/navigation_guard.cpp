#include "src/guard/navigation_guard.h"

#include <cstdio>
#include <string>

#include "shell/opener/external_opener.h"
#include "src/config/home_site.h"

namespace velmor {
namespace {

using shell::policy::Site;

void log_debug([[maybe_unused]] const std::string& text) {
#ifndef NDEBUG
  std::fprintf(stderr, "guard: %s\n", text.c_str());
#endif
}

// The opener is looked up only here, so a build without it runs until the
// first foreign page. Its result is dropped: the view stays home anyway.
void hand_over(shell::WebView& view, const shell::url::Url& url) {
  if (!Site::may_leave_app(url)) {
    log_debug("not handing over " + url.href());
    return;
  }
  auto opener = view.services().get<shell::opener::ExternalOpener>();
  std::string address = url.href();
  // The handler may show system UI, which must not run inside the engine's
  // event: it runs right after it.
  auto queued = view.run_after_event([opener, address] { (void)opener->open_url(address, std::nullopt); });
  if (!queued) (void)opener->open_url(std::move(address), std::nullopt);
}

}  // namespace

shell::NavigationDecision NavigationGuard::before_navigation(shell::WebView& view, const shell::url::Url& url) const {
  if (home_site::site().may_load_at_top_level(url)) return shell::NavigationDecision::kAllow;
  hand_over(view, url);
  return shell::NavigationDecision::kCancel;
}

void NavigationGuard::operator()(shell::WebView& view, const shell::PageLoadNotice& notice) const {
  const Site& site = home_site::site();
  if (site.is_home_host(notice.url) || notice.url.scheme() == shell::policy::kInternalScheme) return;
  if (notice.phase == shell::PageLoadPhase::kFinished) {
    // The return script runs inside the foreign page, which can refuse it;
    // the engine's own navigation cannot be refused.
    (void)view.navigate(site.start_address());
    return;
  }
  hand_over(view, notice.url);
  std::string return_script = "window.location.replace('";
  return_script += site.root_address();
  return_script += "')";
  (void)view.evaluate_script(std::move(return_script));
}

}  // namespace velmor
