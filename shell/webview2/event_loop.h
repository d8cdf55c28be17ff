#pragma once
// The Windows event loop with its WebView2 windows.

#include <vector>

#include "shell/core/result.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/runtime.h"

namespace shell::webview2 {

// Initialises COM on the calling thread, finds the runtime (or shows the
// missing-runtime dialog and ends with "Failed to setup app: …"), creates
// the windows and their views, and delivers messages until the last window
// is gone; then ends the process with status 0. Returns only when the loop
// itself cannot be set up.
[[nodiscard]] Error run_event_loop(EngineClient& client, std::vector<WindowOptions> windows,
                                   const RuntimeSearch& search);

}  // namespace shell::webview2
