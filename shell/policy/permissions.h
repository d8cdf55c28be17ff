#pragma once
// Permissions a page asks the engine for.
//
//   kind                       home-site document            any other document
//   notifications              ask the user once, remember   kDeny at once, no prompt,
//   geolocation                  the answer (kAsk; then        nothing remembered
//   camera, microphone           kAllow / kDeny as given)
//   clipboard read             kDeny at once, no prompt      kDeny
//   anything else              kDeny                         kDeny
//
// Clipboard reads are refused outright: an engine holds the page's script
// while it waits for that answer (WebKitGTK does), and an allowed read does
// not yet hand the page the text. An answer remembered from before is
// ignored.
//
// Remembered answers are the home site's only: nothing is stored for any
// other requester.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The origins an engine should take as already answered when it starts,
// so that a page reads its remembered answer before asking (Notification.
// permission is "granted" after a restart): the home hosts over https, the
// only documents an answer is remembered for. Both empty when the user has
// not answered.
struct AnsweredOrigins {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};
AnsweredOrigins answered_origins(const Site& site, std::optional<bool> remembered);

// What the prompt says: "velmor.io wants to show notifications".
std::string permission_prompt_text(std::string_view host, PermissionKind kind);

// How a prompt ended, and what the page gets for it:
//
//   ended by                                  page gets   remembered
//   Allow                                     allowed     yes
//   Block                                     denied      yes
//   not now: Escape, unanswered for           denied      no
//     kPromptUnansweredAfter, window closed
enum class PromptEnd { kAllow, kBlock, kNotNow };
struct PromptOutcome {
  bool allowed = false;
  bool remember = false;
  friend bool operator==(const PromptOutcome&, const PromptOutcome&) = default;
};
PromptOutcome prompt_outcome(PromptEnd end);

// A prompt left this long counts as "not now": the user has moved on.
inline constexpr std::chrono::seconds kPromptUnansweredAfter{20};

}  // namespace shell::policy
