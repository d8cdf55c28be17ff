#pragma once
// The engine's folders in the profile folder, checked before it starts.

#include <string>

#include "shell/core/result.h"

namespace shell::webview2 {

// Makes the profile folder and the folders WebView2 makes in it (its own
// data folder and the default profile's, where the cache lives too), and
// checks each is a writable folder: the runtime fails without a clear word
// on a file in their place.
Result<void> prepare_engine_folders(const std::string& profile_folder);

}  // namespace shell::webview2
