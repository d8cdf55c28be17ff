#pragma once
// The external opener's permission group ("opener"): opening addresses and
// files with the system's handlers, outside the web view.

#include <span>
#include <string_view>

#include "shell/bridge/permissions.h"

namespace shell::opener {

inline constexpr std::string_view kOpenerGroup = "opener";
inline constexpr std::string_view kOpenUrlCommand = "opener:open_url";

// open_url, open_path, reveal_item (without the group prefix).
std::span<const std::string_view> opener_commands();

// allow-/deny- for each command, plus "allow-default-urls": a scope of the
// addresses the opener may hand to the system (mailto:, tel:, http:, https:).
// The default set: allow-open-url, allow-reveal-item, allow-default-urls.
bridge::Manifest opener_permission_manifest();

}  // namespace shell::opener
