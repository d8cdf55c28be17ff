#pragma once
// The one entry point each engine backend provides (shell/gtk, shell/webview2).

#include "shell/app/app_core.h"
#include "shell/core/result.h"

namespace shell::platform {

// Creates the event loop on the calling thread, starts it, creates every
// window whose create-at-start flag is set, and runs until the last window
// has closed; then ends the process with exit status 0. A window that cannot
// be created once the loop runs is fatal ("Failed to setup app: …"). Returns
// only when the event loop itself cannot be created.
[[nodiscard]] Error run(AppCore& core);

}  // namespace shell::platform
