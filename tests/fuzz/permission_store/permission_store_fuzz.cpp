// Writes arbitrary bytes as the permission store's file and loads the store
// from it. Loading must never crash, and an answer may only come from the
// file: a kind is answered only if its key is one of the file's JSON strings
// and the answer's literal (true / false) is in the file. The strings are
// read here with a small scanner of our own, not with the store's parser.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "shell/app/permission_store.h"
#include "shell/policy/permissions.h"

namespace {

using shell::policy::PermissionKind;

// Every JSON string in `text`, escapes decoded (\uXXXX below U+0080 only;
// other code points become U+FFFD, which no key contains). Unterminated
// strings count too: a lenient reading only makes the check weaker.
std::set<std::string, std::less<>> json_strings(std::string_view text) {
  std::set<std::string, std::less<>> strings;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    std::string value;
    for (++i; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] != '\\' || i + 1 >= text.size()) {
        value += text[i];
        continue;
      }
      const char escaped = text[++i];
      switch (escaped) {
        case 'b': value += '\b'; break;
        case 'f': value += '\f'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case 't': value += '\t'; break;
        case 'u': {
          unsigned code = 0;
          std::size_t k = 0;
          for (; k < 4 && i + 1 < text.size(); ++k) {
            const char h = text[++i];
            const int digit = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
            if (digit < 0) break;
            code = code * 16 + static_cast<unsigned>(digit);
          }
          value += code < 0x80 && k == 4 ? std::string(1, static_cast<char>(code)) : std::string("\xEF\xBF\xBD");
          break;
        }
        default: value += escaped; break;  // \" \\ \/
      }
    }
    strings.insert(std::move(value));
  }
  return strings;
}

// One profile folder for the run, removed at exit.
char profile_folder[] = "/tmp/velmor-permission-fuzz-XXXXXX";

const char* profile() {
  static const bool made = [] {
    if (::mkdtemp(profile_folder) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(profile_folder, ignored);
    });
    return true;
  }();
  (void)made;
  return profile_folder;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written <= 0) std::abort();
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  write_file(std::filesystem::path(profile()) / shell::PermissionStore::kFileName, bytes);
  const shell::PermissionStore store{std::string(profile())};

  const auto strings = json_strings(bytes);
  for (const PermissionKind kind : {PermissionKind::kNotifications, PermissionKind::kGeolocation,
                                    PermissionKind::kCamera, PermissionKind::kMicrophone,
                                    PermissionKind::kClipboardRead, PermissionKind::kOther}) {
    const std::optional<bool> answer = store.answer(kind);
    if (!answer) continue;
    const std::string_view key = shell::policy::permission_key(kind);
    const std::string_view literal = *answer ? "true" : "false";
    if (key.empty() || !strings.contains(key) || bytes.find(literal) == std::string_view::npos) {
      std::fprintf(stderr, "answered kind %d (\"%.*s\": %s) from a file without it\n", static_cast<int>(kind),
                   static_cast<int>(key.size()), key.data(), *answer ? "true" : "false");
      std::abort();
    }
  }
  return 0;
}
