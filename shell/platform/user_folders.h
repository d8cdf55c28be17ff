#pragma once
// Where the system keeps per-user application data on this machine.

#include <optional>
#include <string>

namespace shell::platform {

// The user's folder for application data kept on this machine (Windows:
// FOLDERID_LocalAppData; elsewhere the XDG data home), as a UTF-8 path;
// nullopt when the system names none.
std::optional<std::string> local_app_data_folder();

}  // namespace shell::platform
