// The engine's folders in the profile, checked before WebKit starts: its
// sandbox cannot start on a folder that is not one, and a cookie store that
// is no database silently keeps cookies in memory only.

#include "shell/gtk/profile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "shell/platform/user_folders.h"

namespace shell::gtk {

Result<void> prepare_engine_folders(const std::string& profile_folder, const std::string& cache_folder) {
  // What WebKitGTK makes under each base folder (and mounts into its
  // sandbox): a file in the place of any of them ends its processes.
  if (auto ok = platform::prepare_folder_tree("profile folder", profile_folder,
                                              {"localstorage", "databases", "databases/indexeddb", "hsts", "itp",
                                               "mediakeys", "serviceworkers", "deviceidhashsalts"});
      !ok) {
    return ok;
  }
  return platform::prepare_folder_tree("cache folder", cache_folder, {"WebKitCache", "CacheStorage", "applications"});
}

void warn_if_cookie_store_unusable(const std::string& cookie_file) {
  // WebKit opens it in its network process and only logs when it cannot:
  // cookies would then silently live only until Velmor ends.
  struct stat info {};
  if (::stat(cookie_file.c_str(), &info) != 0) return;  // made on first use
  if (!S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "Velmor: cookies will not be kept: the cookie store %s is not a file\n", cookie_file.c_str());
    return;
  }
  if (info.st_size == 0) return;  // an empty file becomes the database
  // Every SQLite database starts with this header; anything else is refused.
  static constexpr char kSqliteHeader[] = "SQLite format 3";  // and its NUL: 16 bytes
  char header[sizeof kSqliteHeader] = {};
  std::ifstream file(cookie_file, std::ios::binary);
  if (file.read(header, sizeof header) && std::memcmp(header, kSqliteHeader, sizeof header) == 0) return;
  std::fprintf(stderr, "Velmor: cookies will not be kept: the cookie store %s is not a database\n",
               cookie_file.c_str());
}

}  // namespace shell::gtk
