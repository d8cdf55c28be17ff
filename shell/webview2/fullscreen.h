#pragma once
// The window fullscreen: borderless over its monitor, and its placement
// back afterwards. Two things can ask for it, each on its own: the user's
// F11 (keys.cpp) and the page's element fullscreen (a video's fullscreen
// button, requestFullscreen), for which the runtime only fills the view.
//
//   the window is fullscreen while the user or the page holds it:
//   F11, window framed           the user holds it
//   F11, window fullscreen       nobody holds it: framed again at once, even
//                                while the page's element is still fullscreen
//                                (it then fills the view only, until Escape)
//   the page's element enters    the page holds it
//   the page's element leaves    the page lets go: framed again unless the
//                                user still holds it (F11 before or during)
//
// So leaving one never undoes the other: a video leaving fullscreen keeps
// the window fullscreen the user asked for, and F11 always ends what the
// user sees as fullscreen, as in a browser.

#include <windows.h>

#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

class BrowserWindow;

// Who holds the window fullscreen, and the placement it returns to.
struct FullscreenState {
  bool by_user = false;
  bool by_page = false;
  bool active = false;  // the window is fullscreen now
  WINDOWPLACEMENT placement{};
  LONG_PTR style = 0;
};

// ContainsFullScreenElementChanged → BrowserWindow::set_page_fullscreen.
HRESULT subscribe_fullscreen(BrowserWindow& window);

}  // namespace shell::webview2
