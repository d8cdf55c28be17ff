/*
 * Decides a permission request and supplies what goes with it, from storage key to prompt wording.
 * The functions keep no state. A remembered answer comes in as an optional, and a prompt's answer
 * is marked for keeping only through PromptOutcome::remember.
 */
#include "shell/policy/permissions.h"

namespace shell::policy {

PermissionOutcome decide_permission(const PermissionRequest& request) {
  // Tested before the remembered answer, so a stored yes cannot open the clipboard or help another
  // site's document.
  if (request.requester != Requester::kHome || request.kind == PermissionKind::kOther ||
      request.kind == PermissionKind::kClipboardRead) {
    return PermissionOutcome::kDeny;
  }
  // Only nullopt asks; a stored false is an answer and denies.
  if (!request.remembered) return PermissionOutcome::kAsk;
  return *request.remembered ? PermissionOutcome::kAllow : PermissionOutcome::kDeny;
}

std::string_view permission_key(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::kNotifications: return "notifications";
    case PermissionKind::kGeolocation: return "geolocation";
    case PermissionKind::kCamera: return "camera";
    case PermissionKind::kMicrophone: return "microphone";
    case PermissionKind::kClipboardRead: return "clipboard-read";
    case PermissionKind::kOther: break;
  }
  return {};
}

AnsweredOrigins answered_origins(const Site& site, std::optional<bool> remembered) {
  AnsweredOrigins origins;
  if (!remembered || site.host().empty()) return origins;
  auto& list = *remembered ? origins.allowed : origins.denied;
  list.push_back("https://" + std::string(site.host()));
  list.push_back("https://" + std::string(site.www_host()));
  return origins;
}

std::string permission_prompt_text(std::string_view host, PermissionKind kind) {
  std::string_view what;
  switch (kind) {
    case PermissionKind::kNotifications: what = "show notifications"; break;
    case PermissionKind::kGeolocation: what = "know your location"; break;
    case PermissionKind::kCamera: what = "use your camera"; break;
    case PermissionKind::kMicrophone: what = "use your microphone"; break;
    case PermissionKind::kClipboardRead: what = "see what you copy"; break;
    case PermissionKind::kOther: what = "use a feature of this computer"; break;
  }
  return std::string(host) + " wants to " + std::string(what);
}

PromptOutcome prompt_outcome(PromptEnd end) {
  switch (end) {
    case PromptEnd::kAllow: return {.allowed = true, .remember = true};
    case PromptEnd::kBlock: return {.allowed = false, .remember = true};
    case PromptEnd::kNotNow: break;
  }
  // Denies this request but leaves no stored answer to settle later ones.
  return {.allowed = false, .remember = false};
}

}  // namespace shell::policy
