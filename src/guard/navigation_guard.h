#pragma once
// Keeps the web view on the home site: a top-level page that starts loading
// anywhere else is handed to the system's default handler, and the view is
// sent back to the home site's root.

#include "shell/app/webview.h"

namespace velmor {

struct NavigationGuard final : shell::PageLoadHook {
  void operator()(shell::WebView& view, const shell::PageLoadNotice& notice) const override;
};

}  // namespace velmor
