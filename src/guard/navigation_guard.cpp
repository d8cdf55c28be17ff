#include "src/guard/navigation_guard.h"

#include <cstdio>
#include <string>

#include "shell/app/internal_scheme.h"
#include "shell/opener/external_opener.h"
#include "src/config/home_site.h"

namespace velmor {
namespace {

void log_debug([[maybe_unused]] const std::string& text) {
#ifndef NDEBUG
  std::fprintf(stderr, "guard: %s\n", text.c_str());
#endif
}

// The opener is looked up only here, so a build without it runs until the
// first foreign page. Its result is dropped: the view stays home anyway.
void hand_over(shell::WebView& view, const shell::url::Url& url) {
  if (!may_leave_app(url)) {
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

bool may_leave_app(const shell::url::Url& url) {
  const auto scheme = url.scheme();
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

shell::NavigationDecision NavigationGuard::before_navigation(shell::WebView& view, const shell::url::Url& url) const {
  if (may_load_at_top_level(url)) return shell::NavigationDecision::kAllow;
  hand_over(view, url);
  return shell::NavigationDecision::kCancel;
}

bool NavigationGuard::is_home_document(const shell::url::Url& url) const {
  return home_site::is_home_host(url);
}

void NavigationGuard::operator()(shell::WebView& view, const shell::PageLoadNotice& notice) const {
  if (stays_in_window(notice.url)) return;
  if (notice.phase == shell::PageLoadPhase::kFinished) {
    // The return script runs inside the foreign page, which can refuse it;
    // the engine's own navigation cannot be refused.
    (void)view.navigate(std::string(home_site::kStartAddress));
    return;
  }
  hand_over(view, notice.url);
  std::string return_script = "window.location.replace('";
  return_script += home_site::kRootAddress;
  return_script += "')";
  (void)view.evaluate_script(std::move(return_script));
}

}  // namespace velmor
