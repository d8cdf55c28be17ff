// The external opener on Windows: the shell's ShellExecuteExW.
#include <windows.h>
#include <shellapi.h>

#include "shell/opener/external_opener.h"
#include "shell/platform/win/text.h"

namespace shell::opener::platform {
namespace {

Result<void> shell_execute(SHELLEXECUTEINFOW& info) {
  if (ShellExecuteExW(&info)) return {};
  return Error{win::win32_error_text("ShellExecuteExW failed", GetLastError())};
}

}  // namespace

bool is_existing_directory(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(win::to_utf16(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Result<void> reveal_directory(const std::string& path) {
  // The folder's "open" verb: File Explorer, or whatever file manager the
  // user registered for folders. No error box of the shell's own: the caller
  // gets the error.
  const std::wstring folder = win::to_utf16(path);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  return shell_execute(info);
}

Result<void> open_with_default_handler(const std::string& address, const std::optional<std::string>& program) {
  const std::wstring url = win::to_utf16(address);
  std::wstring program_path;
  std::wstring parameters;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = 0;
  info.hwnd = nullptr;
  info.lpVerb = nullptr;  // the scheme's default verb
  if (program) {
    // The program gets the address as its one, quoted, argument.
    program_path = win::to_utf16(*program);
    parameters = win::quote_argument(url);
    info.lpFile = program_path.c_str();
    info.lpParameters = parameters.c_str();
  } else {
    info.lpFile = url.c_str();
    info.lpParameters = nullptr;
  }
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  return shell_execute(info);
}

}  // namespace shell::opener::platform
