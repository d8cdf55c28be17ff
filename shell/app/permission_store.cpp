#include "shell/app/permission_store.h"

#include <nlohmann/json.hpp>

#include "shell/platform/user_folders.h"

// The system's file calls, not iostreams: <fstream> links libstdc++'s locale
// machinery into the static Windows exe (close to 1 MiB of it).
#ifdef _WIN32
#include <windows.h>

#include "shell/platform/win/handles.h"
#include "shell/platform/win/text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#endif

namespace shell {
namespace {

// A handful of answers; anything larger is not ours and is read as no answers.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

#ifdef _WIN32

std::optional<std::string> read_file(const std::string& path) {
  const HANDLE raw = CreateFileW(win::to_utf16(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return std::nullopt;
  const win::KernelHandle file(raw);
  std::string text;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, got);
    if (text.size() > kMaxFileBytes) return std::nullopt;
  }
}

// Writes `text` to a fresh `temporary` and moves it over `path`. A name left
// at `temporary` (a stale file, a planted link) is removed, never followed:
// DeleteFileW removes a link itself, and CREATE_NEW with
// FILE_FLAG_OPEN_REPARSE_POINT fails rather than open through one.
Result<void> replace_file(const std::string& path, const std::string& temporary, std::string_view text) {
  const std::wstring wide_temporary = win::to_utf16(temporary);
  if (!DeleteFileW(wide_temporary.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return Error{win::win32_error_text("cannot remove the stale " + temporary, GetLastError())};
  }
  {
    const HANDLE raw = CreateFileW(wide_temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return Error{win::win32_error_text("cannot create " + temporary, GetLastError())};
    win::KernelHandle file(raw);
    while (!text.empty()) {
      DWORD written = 0;
      const DWORD chunk = text.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(text.size());
      if (!WriteFile(file.get(), text.data(), chunk, &written, nullptr) || written == 0) {
        const DWORD error = GetLastError();
        file.reset();
        DeleteFileW(wide_temporary.c_str());
        return Error{win::win32_error_text("cannot write " + temporary, error)};
      }
      text.remove_prefix(written);
    }
    if (!FlushFileBuffers(file.get())) {
      const DWORD error = GetLastError();
      file.reset();
      DeleteFileW(wide_temporary.c_str());
      return Error{win::win32_error_text("cannot write " + temporary, error)};
    }
  }
  if (!MoveFileExW(wide_temporary.c_str(), win::to_utf16(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(wide_temporary.c_str());
    return Error{win::win32_error_text("cannot replace " + path, error)};
  }
  return {};
}

#else

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, so that a failing close (a full disk on some file systems)
  // is seen; -1 with errno set then.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

std::string errno_text() { return std::strerror(errno); }

std::optional<std::string> read_file(const std::string& path) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kMaxFileBytes) return std::nullopt;
  }
}

// Writes `text` to a fresh `temporary` and renames it over `path`. A name
// left at `temporary` (a stale file, a planted link) is unlinked, never
// followed, and O_EXCL|O_NOFOLLOW refuses one that appears in between.
Result<void> replace_file(const std::string& path, const std::string& temporary, std::string_view text) {
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
    return Error{"cannot remove the stale " + temporary + ": " + errno_text()};
  }
  FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return Error{"cannot create " + temporary + ": " + errno_text()};
  const auto fail = [&](std::string what) -> Result<void> {
    Error error{std::move(what) + ": " + errno_text()};
    file.close();
    ::unlink(temporary.c_str());
    return error;
  };
  while (!text.empty()) {
    const ssize_t written = ::write(file.get(), text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail("cannot write " + temporary);
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::fsync(file.get()) != 0) return fail("cannot write " + temporary);
  if (file.close() != 0) {
    Error error{"cannot write " + temporary + ": " + errno_text()};
    ::unlink(temporary.c_str());
    return error;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    Error error{"cannot replace " + path + ": " + errno_text()};
    ::unlink(temporary.c_str());
    return error;
  }
  return {};
}

#endif

}  // namespace

PermissionStore::PermissionStore(std::optional<std::string> profile_folder) {
  if (!profile_folder) return;
  file_ = platform::join_path(*profile_folder, kFileName);
  const auto text = read_file(*file_);
  if (!text) return;
  // Over the bytes as the bridge parses its messages: one parser in the exe.
  const std::string_view bytes = *text;
  const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nlohmann::json::parser_callback_t{},
                                          /*allow_exceptions=*/false);
  if (!json.is_object()) return;
  for (const auto& [key, value] : json.items()) {
    if (value.is_boolean()) answers_[key] = value.get<bool>();
  }
}

std::optional<bool> PermissionStore::answer(policy::PermissionKind kind) const {
  // A kind without a key is never remembered, so a file's "" answers nothing.
  const std::string_view key = policy::permission_key(kind);
  if (key.empty()) return std::nullopt;
  const auto it = answers_.find(key);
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
  return replace_file(*file_, *file_ + ".new", json.dump(2) + '\n');
}

}  // namespace shell
