#include "shell/app/permission_store.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "shell/platform/user_folders.h"

namespace shell {

PermissionStore::PermissionStore(std::optional<std::string> profile_folder) {
  if (!profile_folder) return;
  file_ = platform::join_path(*profile_folder, kFileName);
  std::ifstream in(*file_, std::ios::binary);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  const auto json = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return;
  for (const auto& [key, value] : json.items()) {
    if (value.is_boolean()) answers_[key] = value.get<bool>();
  }
}

std::optional<bool> PermissionStore::answer(policy::PermissionKind kind) const {
  const auto it = answers_.find(policy::permission_key(kind));
  if (it == answers_.end()) return std::nullopt;
  return it->second;
}

Result<void> PermissionStore::remember(policy::PermissionKind kind, bool allowed) {
  const std::string_view key = policy::permission_key(kind);
  if (key.empty()) return Error{"this kind of permission is never remembered"};
  answers_[std::string(key)] = allowed;
  if (!file_) return {};
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [name, value] : answers_) json[name] = value;
  const std::string temporary = *file_ + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << json.dump(2) << '\n';
    if (!out.flush()) return Error{"cannot write " + temporary};
  }
#ifdef _WIN32
  // The C runtime's rename does not replace an existing file there.
  (void)std::remove(file_->c_str());
#endif
  if (std::rename(temporary.c_str(), file_->c_str()) != 0) return Error{"cannot replace " + *file_};
  return {};
}

}  // namespace shell
