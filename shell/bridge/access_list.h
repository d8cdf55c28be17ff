#pragma once
// The access-control list the application hands to the shell. Everything a
// page may call is listed here; a command that is not listed is refused.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell::bridge {

// Which pages a grant serves.
struct GrantOrigin {
  enum class Kind { kLocal, kRemote };

  Kind kind = Kind::kLocal;
  // Remote grants only: a glob (glob.h) the calling page's href must match.
  std::string url_pattern;

  static GrantOrigin local() { return {Kind::kLocal, {}}; }
  static GrantOrigin remote(std::string pattern) { return {Kind::kRemote, std::move(pattern)}; }
};

// One permission to call one command, for some callers.
struct Grant {
  GrantOrigin origin;
  // Glob patterns; the grant serves a caller whose window label matches one
  // of the first, or whose web-view label matches one of the second.
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  // Key into AccessControlList::command_scopes, when the grant carries one.
  std::optional<std::uint64_t> scope_key;
};

// Structured values a command may act on (allowed) or must refuse (denied).
struct Scope {
  std::vector<nlohmann::json> allowed;
  std::vector<nlohmann::json> denied;
};

struct AccessControlList {
  // Full command name as pages send it -> grants.
  std::map<std::string, std::vector<Grant>, std::less<>> allowed_commands;
  std::map<std::string, std::vector<Grant>, std::less<>> denied_commands;
  std::map<std::uint64_t, Scope> command_scopes;
  // Permission-group key -> scope shared by every command of the group.
  std::map<std::string, Scope, std::less<>> global_scopes;
  // True when the application lists permissions for its own commands (those
  // without a group prefix); then local pages need grants for them too.
  bool has_app_acl = false;
};

}  // namespace shell::bridge
