#include "shell/platform/user_folders.h"

#include <glib.h>

namespace shell::platform {

std::optional<std::string> local_app_data_folder() {
  const char* folder = g_get_user_data_dir();
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  return std::string(folder);
}

}  // namespace shell::platform
