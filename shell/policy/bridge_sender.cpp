/*
 * Takes the first address as the candidate and requires the rest to equal it exactly, so one
 * differing byte yields nullopt.
 */
#include "shell/policy/bridge_sender.h"

namespace shell::policy {

std::optional<std::string> bridge_sender(std::span<const std::string_view> addresses_on_channel) {
  if (addresses_on_channel.empty()) return std::nullopt;
  const std::string_view first = addresses_on_channel.front();
  for (const std::string_view address : addresses_on_channel) {
    if (address != first) return std::nullopt;
  }
  return std::string(first);
}

}  // namespace shell::policy
