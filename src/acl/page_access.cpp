/*
 * Joins an empty access-control list and a catalogue of permission manifests into the authority
 * that the application configuration carries. Both parts are built afresh on each call, so nothing
 * is shared between authorities.
 */
#include "src/acl/page_access.h"

#include <string>
#include <utility>

#include "shell/opener/opener_permissions.h"

namespace velmor::acl {

shell::bridge::AccessControlList access_control_list() {
  return shell::bridge::AccessControlList{};
}

shell::bridge::PermissionCatalogue permission_catalogue() {
  shell::bridge::PermissionCatalogue catalogue;
  for (const auto& [group, manifest] : shell::bridge::builtin_permission_manifests()) {
    catalogue.insert(group, manifest);
  }
  // Inserted after the built-in groups, which puts the opener last in the catalogue.
  catalogue.insert(std::string(shell::opener::kOpenerGroup),
                   shell::opener::opener_permission_manifest());
  return catalogue;
}

std::unique_ptr<shell::bridge::AccessAuthority> make_access_authority() {
  return std::make_unique<shell::bridge::AccessAuthority>(access_control_list(),
                                                          permission_catalogue());
}

}  // namespace velmor::acl
