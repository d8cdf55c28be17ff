#pragma once
// Keeps the web view on the home site. A top-level navigation anywhere else
// is cancelled, and a web, mail or phone address is handed to the system's
// default handler; at which point each engine stops it, and what may have
// reached the network by then, is in README.md here. A foreign page that got into
// the view all the same is handed over when it starts loading and sent back
// to the home site's root, by the engine itself if it is still there when
// its load finishes.

#include "shell/app/webview.h"

namespace velmor {

struct NavigationGuard final : shell::PageLoadHook {
  void operator()(shell::WebView& view, const shell::PageLoadNotice& notice) const override;
  shell::NavigationDecision before_navigation(shell::WebView& view, const shell::url::Url& url) const override;
  // The home site's host rule: who may have a window of ours.
  bool is_home_document(const shell::url::Url& url) const override;
};

// Whether the guard lets a top-level page of this address stay in the view:
// the home site's two hosts and the shell's own pages.
bool stays_in_window(const shell::url::Url& url);

// Whether a top-level document of this address may load at all: the
// window's addresses (and, in a test build only, one host let through as if
// it had got past the guard). The engine's web-process gate applies this
// same rule before a request is sent (src/guard/top_level_rule.cpp).
bool may_load_at_top_level(const shell::url::Url& url);

// Whether an address may be handed to the system at all: web, mail and
// phone links. Any other scheme could launch an arbitrary program.
bool may_leave_app(const shell::url::Url& url);

}  // namespace velmor
