#include "shell/platform/win/library.h"

namespace shell::win {

Library Library::system(const wchar_t* name) {
  // LOAD_LIBRARY_SEARCH_SYSTEM32 needs KB2533623 on Windows 7; every
  // Windows 8 and later has it. Without it the call fails rather than
  // searching the program's folder.
  return Library(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

Library Library::at_path(const std::wstring& path) {
  return Library(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

}  // namespace shell::win
