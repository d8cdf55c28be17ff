#pragma once
// Where the system keeps per-user application data on this machine, and
// making sure the engine can write its profile there. System calls only:
// std::filesystem would pull the C++ locale machinery into the Windows exe
// (about 800 KiB with mingw-w64's static libstdc++).

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace shell::platform {

// The user's folder for application data kept on this machine (Windows:
// FOLDERID_LocalAppData; elsewhere the XDG data home), as a UTF-8 path;
// nullopt when the system names none.
std::optional<std::string> local_app_data_folder();

// `name` appended to `folder` with the system's separator.
std::string join_path(std::string_view folder, std::string_view name);

// Creates `folder` (UTF-8, absolute) and its parents where missing, and
// checks that a file can be written in it. The error says what is wrong:
// "cannot create it (…)", "not a folder", "cannot write in it (…)".
Result<void> prepare_writable_folder(std::string_view folder);

// Prepares `base` and then each of `subfolders` in it, as above: the
// folders an engine makes for itself, checked before it starts, since its
// processes fail without a word of their own on a file in their place. The
// error reads "cannot use the <what> <path>: <reason>".
inline Result<void> prepare_folder_tree(std::string_view what, std::string_view base,
                                        std::initializer_list<std::string_view> subfolders) {
  const auto prepare = [what](const std::string& path) -> Result<void> {
    if (auto usable = prepare_writable_folder(path); !usable) {
      return Error{"cannot use the " + std::string(what) + " " + path + ": " + usable.error().message};
    }
    return {};
  };
  if (auto ok = prepare(std::string(base)); !ok) return ok;
  for (const std::string_view sub : subfolders) {
    if (auto ok = prepare(join_path(base, sub)); !ok) return ok;
  }
  return {};
}

}  // namespace shell::platform
