/*
 * Builds the opener's permission manifest from one list of command names, which opener_commands
 * also hands out, then adds a scope permission for addresses and fills in the default set.
 */
#include "shell/opener/opener_permissions.h"

#include <array>
#include <string>
#include <utility>

namespace shell::opener {
namespace {

using namespace std::string_view_literals;

constexpr std::array commands = {"open_url"sv, "open_path"sv, "reveal_item"sv};

}  // namespace

std::span<const std::string_view> opener_commands() { return commands; }

bridge::Manifest opener_permission_manifest() {
  // No command is passed as a default here, because the default set is written out whole below.
  constexpr std::array no_defaults = std::array<std::string_view, 0>{};
  bridge::Manifest manifest = bridge::command_group_manifest(
      "Open addresses of common kinds with the system's handlers and reveal items in the file "
      "manager.",
      commands, no_defaults);

  bridge::Permission default_urls;
  default_urls.identifier = "allow-default-urls";
  default_urls.description =
      "Lets the opener open any mail address, telephone number, HTTP or HTTPS address.";
  for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    default_urls.scope_allowed.push_back(nlohmann::json{{"url", pattern}});
  }
  // The key is a string of its own because the permission that holds the identifier is moved away
  // in the same call.
  std::string identifier = default_urls.identifier;
  manifest.permissions.insert(std::move(identifier), std::move(default_urls));

  // This assignment replaces the whole list; open_path is left out, so it needs a grant of its
  // own.
  manifest.default_set->permissions = {
      bridge::permission_identifier("allow", "open_url"),
      bridge::permission_identifier("allow", "reveal_item"),
      "allow-default-urls",
  };
  return manifest;
}

}  // namespace shell::opener
