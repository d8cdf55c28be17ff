#pragma once
// Keeps the web view on the home site. A top-level navigation anywhere else
// is cancelled, and a web, mail or phone address is handed to the system's
// default handler; at which point each engine stops it, and what may have
// reached the network by then, is in README.md here. A foreign page that got
// into the view all the same is handed over when it starts loading and sent
// back to the home site's root, by the engine itself if it is still there
// when its load finishes. Every rule it applies is the home site's
// (src/config/home_site.h, shell/policy/site.h).

#include "shell/app/webview.h"

namespace velmor {

struct NavigationGuard final : shell::PageLoadHook {
  void operator()(shell::WebView& view, const shell::PageLoadNotice& notice) const override;
  shell::NavigationDecision before_navigation(shell::WebView& view, const shell::url::Url& url) const override;
};

}  // namespace velmor
