#pragma once

#include "shell/app/config.h"
#include "shell/app/description.h"
#include "shell/core/result.h"

namespace shell {

// Builds the shell from the description (event loop on the calling thread,
// built-in services, plug-ins), starts the loop, creates every window whose
// create-at-start flag is set and delivers events until the last window has
// closed; then ends the process with the loop's exit status. Returns only
// when the shell cannot be built.
[[nodiscard]] Error run(AppDescription description, AppConfig config);

// Ends the process after a fatal error: the message on the standard error
// stream, exit status 101.
[[noreturn]] void fatal(std::string_view message);

inline constexpr int kFatalExitStatus = 101;

}  // namespace shell
