#pragma once
// Certificate errors, HTTP authentication and client certificates.
//
//   request                              server                    → outcome
//   the server's certificate is bad     any                       → kRefuse: never
//                                                                    past it; the
//                                                                    shell's page
//   HTTP authentication, client         the home site over https  → kEnginePrompt
//   certificate                         any other, or plain http   → kCancel, no prompt
//   proxy authentication                the user's own proxy      → kEnginePrompt
//
// The server is named by the origin the engine reports for the request (the
// host that answered 401 or asked for a certificate), not by the page.

#include <string_view>

#include "shell/policy/site.h"

namespace shell::policy {

enum class CertificateErrorOutcome { kRefuse };

// Every certificate error, the home site's included: nothing is offered to
// go past it.
constexpr CertificateErrorOutcome decide_certificate_error() { return CertificateErrorOutcome::kRefuse; }

enum class AuthenticationKind { kHttp, kClientCertificate, kProxy };
enum class AuthenticationOutcome { kEnginePrompt, kCancel };

struct AuthenticationRequest {
  AuthenticationKind kind = AuthenticationKind::kHttp;
  Requester server = Requester::kOther;  // the asking server, classified like a document
};

AuthenticationOutcome decide_authentication(const AuthenticationRequest& request);

}  // namespace shell::policy
