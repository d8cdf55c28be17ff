#pragma once

namespace velmor {

// The application's whole life: describe it to the shell, build the
// configuration on its own thread, run. Never returns: the process ends with
// 0 when the window has closed and 101 after a fatal error.
[[noreturn]] void start();

}  // namespace velmor
