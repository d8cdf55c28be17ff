/*
 * Finds the data folder through GLib and proves a folder usable by really writing in it.
 * prepare_writable_folder creates the path, confirms it is a directory, then writes and removes a
 * probe file; the first step that fails decides the error text.
 */
#include "shell/platform/user_folders.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "shell/platform/glib/gobject_ptr.h"

namespace shell::platform {

std::optional<std::string> local_app_data_folder() {
  const char* folder = g_get_user_data_dir();
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  return std::string(folder);
}

std::string join_path(std::string_view folder, std::string_view name) {
  // The views need not end in a null byte, so each is copied into a string that lives until the
  // call returns; nullptr ends the argument list.
  glib::GCharPtr path(g_build_filename(std::string(folder).c_str(), std::string(name).c_str(), nullptr));
  return path.get();
}

Result<void> prepare_writable_folder(std::string_view folder) {
  const std::string path(folder);
  if (path.empty()) return Error{"not a folder"};
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    return Error{std::string("cannot create it (") + std::strerror(errno) + ")"};
  }
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) return Error{"not a folder"};
  const std::string probe = join_path(path, ".velmor-write-check");
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Error{std::string("cannot write in it (") + std::strerror(errno) + ")"};
  const bool written = ::write(fd, "x", 1) == 1;
  // Saved before close and unlink, which may overwrite errno.
  const int write_error = errno;
  ::close(fd);
  ::unlink(probe.c_str());
  if (!written) return Error{std::string("cannot write in it (") + std::strerror(write_error) + ")"};
  return {};
}

}  // namespace shell::platform
