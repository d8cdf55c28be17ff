#pragma once

#include "shell/app/description.h"

namespace velmor {

// What the application tells the shell: the shell's defaults, the external
// opener with its link interceptor, the navigation guard as the page-load
// hook, and the home site every decision starts from.
shell::AppDescription describe_app();

// The application's whole life: describe it to the shell, build the
// configuration on its own thread, run. Never returns: the process ends with
// 0 when the window has closed and 101 after a fatal error.
[[noreturn]] void start();

}  // namespace velmor
