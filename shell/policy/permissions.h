#pragma once
// Permissions a page asks the engine for.
//
//   kind                       home-site document            any other document
//   notifications              ask the user once, remember   kDeny at once, no prompt,
//   geolocation                  the answer (kAsk; then        nothing remembered
//   camera, microphone           kAllow / kDeny as given)
//   clipboard read
//   anything else              kDeny                         kDeny
//
// Remembered answers are the home site's only: nothing is stored for any
// other requester.

#include <optional>
#include <string>
#include <string_view>

#include "shell/policy/site.h"

namespace shell::policy {

enum class PermissionKind { kNotifications, kGeolocation, kCamera, kMicrophone, kClipboardRead, kOther };
enum class PermissionOutcome { kAllow, kDeny, kAsk };

struct PermissionRequest {
  PermissionKind kind = PermissionKind::kOther;
  Requester requester = Requester::kOther;
  std::optional<bool> remembered;  // the user's earlier answer for this kind, if any
};

PermissionOutcome decide_permission(const PermissionRequest& request);

// The key a remembered answer is stored under; empty for kOther, which is
// never asked.
std::string_view permission_key(PermissionKind kind);

// What the prompt says: "velmor.io wants to show notifications".
std::string permission_prompt_text(std::string_view host, PermissionKind kind);

}  // namespace shell::policy
