#pragma once
// The window icon made from the compiled-in RGBA table.

#include <windows.h>

#include "shell/app/config.h"
#include "shell/core/result.h"
#include "shell/platform/win/handles.h"

namespace shell::webview2 {

using win::IconHandle;

// A 32-bit icon with the table's straight alpha. The table must hold
// width x height RGBA pixels, top row first.
Result<IconHandle> make_window_icon(const WindowIcon& icon);

}  // namespace shell::webview2
