// Certificate errors and sign-in prompts on WebKitGTK: a top-level load
// whose certificate fails is stopped (WebKit shows nothing of it) and the
// core shows its own page; HTTP authentication and client-certificate
// requests are decided by the asking server's origin, which WebKit gives.

#include <string>

#include "shell/gtk/window_bars.h"
#include "shell/platform/glib/gobject_ptr.h"

namespace shell::gtk {
namespace {

gboolean on_tls_errors(WebKitWebView*, gchar* failing_uri, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  w->engine->events().certificate_failed(w->id, failing_uri != nullptr ? failing_uri : "");
  // Handled: no engine error page, and no way past it.
  return TRUE;
}

policy::AuthenticationKind kind_of(WebKitAuthenticationRequest* request) {
  if (webkit_authentication_request_is_for_proxy(request)) return policy::AuthenticationKind::kProxy;
  switch (webkit_authentication_request_get_scheme(request)) {
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
      return policy::AuthenticationKind::kClientCertificate;
    default:
      return policy::AuthenticationKind::kHttp;
  }
}

gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  std::string server;
  if (WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request)) {
    glib::GCharPtr text(webkit_security_origin_to_string(origin));
    if (text) server = text.get();
    webkit_security_origin_unref(origin);
  }
  if (w->engine->events().authentication_requested(w->id, kind_of(request), server) ==
      policy::AuthenticationOutcome::kEnginePrompt) {
    return FALSE;
  }
  // Go on without credentials: the server's own answer (its 401 page) is
  // shown, as if the user had dismissed a prompt; nothing was asked.
  webkit_authentication_request_authenticate(request, nullptr);
  return TRUE;
}

}  // namespace

void connect_sign_in(EngineWindow& w) {
  g_signal_connect(w.view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), &w);
  g_signal_connect(w.view, "authenticate", G_CALLBACK(on_authenticate), &w);
}

}  // namespace shell::gtk
