#include "shell/policy/authentication.h"

namespace shell::policy {

AuthenticationOutcome decide_authentication(const AuthenticationRequest& request) {
  // A proxy is the user's network, not something a page chose.
  if (request.kind == AuthenticationKind::kProxy) return AuthenticationOutcome::kEnginePrompt;
  return request.server == Requester::kHome ? AuthenticationOutcome::kEnginePrompt : AuthenticationOutcome::kCancel;
}

}  // namespace shell::policy
