#pragma once
// The user's answers to the home site's permission prompts, kept in the
// profile folder (permissions.json: {"notifications": true, …}) so that a
// restart does not ask again. Without a profile folder they last the run.

#include <map>
#include <optional>
#include <string>

#include "shell/core/result.h"
#include "shell/policy/permissions.h"

namespace shell {

class PermissionStore {
 public:
  // Reads the file if there is one; an unreadable or malformed file counts
  // as no answers (the user is asked again, nothing is granted).
  explicit PermissionStore(std::optional<std::string> profile_folder);

  std::optional<bool> answer(policy::PermissionKind kind) const;
  // Remembers and writes the file (replaced whole, never half-written).
  Result<void> remember(policy::PermissionKind kind, bool allowed);

  static constexpr const char* kFileName = "permissions.json";

 private:
  std::optional<std::string> file_;
  std::map<std::string, bool, std::less<>> answers_;
};

}  // namespace shell
