#pragma once
// Element fullscreen (a video's fullscreen button, requestFullscreen): the
// runtime only fills the view, so the top-level window itself becomes
// borderless over its monitor and gets its placement back afterwards.

#include <windows.h>

#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

class BrowserWindow;

// The placement a fullscreen window returns to.
struct FullscreenState {
  bool active = false;
  WINDOWPLACEMENT placement{};
  LONG_PTR style = 0;
};

// ContainsFullScreenElementChanged → BrowserWindow::set_fullscreen.
HRESULT subscribe_fullscreen(BrowserWindow& window);

}  // namespace shell::webview2
