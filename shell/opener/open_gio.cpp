// The external opener on Linux: GIO's default handlers.
#include <gio/gio.h>

#include <memory>

#include "shell/opener/external_opener.h"

namespace shell::opener::platform {
namespace {

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GObjectDeleter {
  void operator()(gpointer p) const { g_object_unref(p); }
};

}  // namespace

bool is_existing_directory(const std::string& path) {
  return !path.empty() && path[0] == '/' && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

Result<void> reveal_directory(const std::string& path) {
  std::unique_ptr<GFile, GObjectDeleter> file(g_file_new_for_path(path.c_str()));
  std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file.get()), g_free);
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &raw)) {
    GErrorPtr error(raw);
    return Error{error ? error->message : "cannot open folder"};
  }
  return {};
}

Result<void> open_with_default_handler(const std::string& address, const std::optional<std::string>& program) {
  GError* raw = nullptr;
  if (program) {
    // A named program gets the address as its one argument; no shell runs.
    std::unique_ptr<GAppInfo, GObjectDeleter> app(
        g_app_info_create_from_commandline(program->c_str(), nullptr, G_APP_INFO_CREATE_NONE, &raw));
    if (!app) {
      GErrorPtr error(raw);
      return Error{error ? error->message : "cannot start program"};
    }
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
