#pragma once
// Preparing a folder the engine will write in (its profile), with the
// system's own calls: std::filesystem would pull the C++ locale machinery
// into the exe (about 800 KiB with mingw-w64's static libstdc++).

#include <string_view>

#include "shell/core/result.h"

namespace shell::platform {

// Creates `folder` (UTF-8, absolute) and its parents where missing, and
// checks that a file can be written in it. The error says what is wrong:
// "cannot create it (error …)", "not a folder", "cannot write in it (error …)".
Result<void> prepare_writable_folder(std::string_view folder);

}  // namespace shell::platform
