// The external opener on Linux: GIO's default handlers.
#include <gio/gio.h>

#include <memory>

#include "shell/opener/external_opener.h"
#include "shell/platform/glib/gobject_ptr.h"

namespace shell::opener::platform {

using glib::GCharPtr;
using glib::GErrorPtr;
using glib::GObjectPtr;

// Only an absolute path can count as a folder, so the answer does not depend on the working
// directory: "docs" and "mailto:x" both fail on their first character. The empty test comes first
// because an empty path has no such character.
bool is_existing_directory(const std::string& path) {
  return !path.empty() && path[0] == '/' && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

Result<void> reveal_directory(const std::string& path) {
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  // The launcher takes a URI, so the path becomes a file: address with characters such as spaces
  // escaped.
  GCharPtr uri(g_file_get_uri(file.get()));
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &raw)) {
    GErrorPtr error(raw);
    return Error{error ? error->message : "cannot open folder"};
  }
  return {};
}

Result<void> open_with_default_handler(const std::string& address, const std::optional<std::string>& program) {
  // GLib wants this null before each call that may set it; a successful creation leaves it null,
  // so the launch below can use it again.
  GError* raw = nullptr;
  if (program) {
    // A named program gets the address as its one argument; no shell runs.
    GObjectPtr<GAppInfo> app(
        g_app_info_create_from_commandline(program->c_str(), nullptr, G_APP_INFO_CREATE_NONE, &raw));
    if (!app) {
      GErrorPtr error(raw);
      return Error{error ? error->message : "cannot start program"};
    }
    // A one-element list on the stack, which is enough because it is needed only during the call
    // and nothing frees it.
    GList uris{const_cast<char*>(address.c_str()), nullptr, nullptr};
    if (!g_app_info_launch_uris(app.get(), &uris, nullptr, &raw)) {
      GErrorPtr error(raw);
      return Error{error ? error->message : "cannot start program"};
    }
    return {};
  }
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &raw)) {
    GErrorPtr error(raw);
    return Error{error ? error->message : "no handler for address"};
  }
  return {};
}

}  // namespace shell::opener::platform
