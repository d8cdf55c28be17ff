#pragma once
// The engine's folders in the profile, checked before WebKit starts.

#include <string>

#include "shell/core/result.h"

namespace shell::gtk {

// Makes the profile folder, the subfolders WebKit creates in it and the
// cache folder, and checks each is a writable folder: the engine's
// sandbox cannot start on one that is not.
Result<void> prepare_engine_folders(const std::string& profile_folder, const std::string& cache_folder);

// Says on standard error when the cookie store cannot be a database file.
void warn_if_cookie_store_unusable(const std::string& cookie_file);

}  // namespace shell::gtk
