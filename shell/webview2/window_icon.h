#pragma once
// The window icon made from the compiled-in RGBA table.

#include <windows.h>

#include <memory>
#include <type_traits>

#include "shell/app/config.h"
#include "shell/core/result.h"

namespace shell::webview2 {

struct IconDeleter {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// A 32-bit icon with the table's straight alpha. The table must hold
// width x height RGBA pixels, top row first.
Result<IconHandle> make_window_icon(const WindowIcon& icon);

}  // namespace shell::webview2
