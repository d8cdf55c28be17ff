#pragma once
// The permission vocabulary: what each permission group allows or denies.
//
// A group's commands are called "<group>:<command>" (README.md). For every
// command a group defines "allow-<command>" and "deny-<command>", with the
// command's underscores written as hyphens ("allow-start-dragging"). Inside a
// manifest, permissions name commands without the group prefix.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge/ordered_map.h"

namespace shell::bridge {

struct Permission {
  std::string identifier;
  std::string description;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::vector<nlohmann::json> scope_allowed;
  std::vector<nlohmann::json> scope_denied;
};

// A named bundle of permissions. Identifiers of the same manifest are plain
// ("allow-listen"); those of other groups carry the group ("event:default").
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct Manifest {
  std::optional<PermissionSet> default_set;  // identifier "default"
  InsertionOrderedMap<std::string, Permission> permissions;
};

// Permission-group key -> manifest, in the order the groups were inserted.
using PermissionCatalogue = InsertionOrderedMap<std::string, Manifest>;

// The shell's groups that define commands.
struct CommandGroup {
  std::string_view key;  // also the command prefix
  std::string_view description;
  std::span<const std::string_view> commands;
  // Commands whose "allow-" permission the group's default set bundles.
  std::span<const std::string_view> default_commands;
};

inline constexpr std::string_view kCoreGroup = "core";
inline constexpr std::string_view kDefaultSetIdentifier = "default";

// The nine command groups below core, in catalogue order: app, event, image,
// menu, path, resources, tray, webview, window.
std::span<const CommandGroup> builtin_command_groups();

// The shell's ten groups, in catalogue order: core first (no permissions of
// its own; its default set bundles the others' default sets), then the nine.
PermissionCatalogue builtin_permission_manifests();

// "allow" + "start_dragging" -> "allow-start-dragging".
std::string permission_identifier(std::string_view verb, std::string_view command);

// "allow-<command>" and "deny-<command>" for each command, and a default set
// of the "allow-" permissions of default_commands.
Manifest command_group_manifest(std::string_view description,
                                std::span<const std::string_view> commands,
                                std::span<const std::string_view> default_commands);

// Total number of permissions in a catalogue.
std::size_t permission_count(const PermissionCatalogue& catalogue);

}  // namespace shell::bridge
