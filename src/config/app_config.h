#pragma once

#include "shell/app/config.h"
#include "shell/core/result.h"

namespace velmor {

inline constexpr std::string_view kProductName = "Velmor";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kIdentifier = "io.velmor.desktop";

// Builds the compiled-in application configuration. Only the two address
// parses and the version parse can fail.
shell::Result<shell::AppConfig> build_app_config(shell::AssetTable assets);

}  // namespace velmor
