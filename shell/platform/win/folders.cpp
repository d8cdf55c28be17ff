/*
 * Proves a folder usable by creating it where missing and writing one byte to a probe file in it.
 * The steps build on each other, and the first failure is returned as the error.
 */
#include "shell/platform/user_folders.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "shell/platform/win/handles.h"
#include "shell/platform/win/text.h"

namespace shell::platform {

Result<void> prepare_writable_folder(std::string_view folder) {
  const std::wstring path = win::to_utf16(folder);
  if (path.empty()) return Error{"not a folder"};
  // Creates the parents too; fails for relative paths.
  const int created = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
  // An existing path is no failure yet: it may be a folder or a plain file, which the attributes
  // below tell apart.
  if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS && created != ERROR_FILE_EXISTS) {
    return Error{win::win32_error_text("cannot create it", static_cast<DWORD>(created))};
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Error{"not a folder"};
  }
  // A probe file that the system removes when it is closed.
  const std::wstring probe = path + L"\\.velmor-write-check";
  HANDLE raw = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // Tested before the handle is owned, because KernelHandle treats only null as empty and would
  // pass INVALID_HANDLE_VALUE to CloseHandle.
  if (raw == INVALID_HANDLE_VALUE) return Error{win::win32_error_text("cannot write in it", GetLastError())};
  const win::KernelHandle file(raw);
  DWORD written = 0;
  if (!WriteFile(file.get(), "x", 1, &written, nullptr) || written != 1) {
    return Error{win::win32_error_text("cannot write in it", GetLastError())};
  }
  return {};
}

}  // namespace shell::platform
