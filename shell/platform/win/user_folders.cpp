// The per-user folders on Windows, from the shell's known folders.
#include "shell/platform/user_folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "shell/platform/win/handles.h"
#include "shell/platform/win/text.h"

namespace shell::platform {

std::optional<std::string> local_app_data_folder() {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &raw);
  // Freed after a failure too, as the function asks.
  const win::CoTaskMemory<wchar_t> path(raw);
  if (FAILED(hr) || path == nullptr || path.get()[0] == L'\0') return std::nullopt;
  return win::to_utf8(path.get());
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  return path;
}

}  // namespace shell::platform
