#pragma once
// Velmor's access-control list and permission catalogue. Velmor grants pages
// nothing: the list is empty, and the catalogue only describes what the shell
// and the external opener define.

#include <memory>

#include "shell/bridge/access_list.h"
#include "shell/bridge/authority.h"
#include "shell/bridge/permissions.h"

namespace velmor::acl {

// Empty: no command is allowed or denied, no scopes, and the application
// lists no permissions for commands of its own.
shell::bridge::AccessControlList access_control_list();

// core, app, event, image, menu, path, resources, tray, webview, window,
// opener — in that order.
shell::bridge::PermissionCatalogue permission_catalogue();

std::unique_ptr<shell::bridge::AccessAuthority> make_access_authority();

}  // namespace velmor::acl
