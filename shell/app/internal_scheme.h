#pragma once

#include <string_view>

namespace shell {

// The URL scheme under which the shell serves its own content
// ("shell://localhost/…"). Pages of this scheme are the shell's own.
inline constexpr std::string_view kInternalScheme = "shell";

}  // namespace shell
