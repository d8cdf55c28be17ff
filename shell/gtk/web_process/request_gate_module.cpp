// The request gate's web-process half: a WebKitGTK web-process module
// (loaded by the engine into every web process of the program) that sees
// each request of each page before it is sent. It applies the program's own
// Site, handed over by the UI process, through shell::policy::decide_request,
// stops what that refuses, and tells the UI process which navigations it
// stopped; the UI process decides what follows (hand-over, the shell's page),
// as for any other navigation. It keeps no policy of its own.
//
// Built once per program (VELMOR_GATE_PROGRAM names it); a module whose
// identity is not the one the program expects refuses every request, and
// the program stops at start.

#include <glib.h>
#include <webkit2/webkit-web-extension.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/gtk/web_process/protocol.h"
#include "shell/policy/request_gate.h"
#include "shell/policy/site.h"

#ifndef VELMOR_GATE_PROGRAM
#error "VELMOR_GATE_PROGRAM must name the program this module is built for"
#endif

namespace {

namespace protocol = shell::gtk::request_gate;

bool g_identity_matches = false;
// The program's Site; until it has arrived, every request is refused.
std::optional<shell::policy::Site> g_site;
// Per page, the address of the last top-level document request sent: a
// redirect hop from it continues the top-level chain, whatever its scheme
// and headers.
std::map<guint64, std::string> g_top_level_chains;

const std::string& own_identity() {
  static const std::string identity = protocol::program_identity(VELMOR_GATE_PROGRAM);
  return identity;
}

void refuse(WebKitURIRequest* request) {
  // Clearing the request (returning TRUE) makes the engine commit an empty
  // document in place of the page; a request for an address no one loads
  // fails instead, and the page stays.
  webkit_uri_request_set_uri(request, std::string(protocol::kRefusedAddress).c_str());
}

void report_refused_navigation(WebKitWebPage* page, const char* url, bool is_redirect, bool is_main_frame) {
  GVariant* parameters = g_variant_new(protocol::kRefusedFormat, url, is_redirect, is_main_frame);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(protocol::kRefusedMessage, parameters),
                                       nullptr, nullptr, nullptr);
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected_response,
                         gpointer) {
  const char* url = webkit_uri_request_get_uri(request);
  if (!g_identity_matches || !g_site || url == nullptr) {
    refuse(request);
    return FALSE;
  }
  std::optional<std::string_view> destination;
  if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
    if (const char* value = soup_message_headers_get_one(headers, "Sec-Fetch-Dest")) destination = value;
  }
  const char* page_url = webkit_web_page_get_uri(page);
  shell::policy::GateRequest gate_request{url, destination, page_url != nullptr ? page_url : ""};
  const guint64 page_id = webkit_web_page_get_id(page);
  if (redirected_response != nullptr) {
    const char* from = webkit_uri_response_get_uri(redirected_response);
    auto chain = g_top_level_chains.find(page_id);
    gate_request.continues_top_level = from != nullptr && chain != g_top_level_chains.end() && chain->second == from;
  }
  const auto decision = shell::policy::decide_request(gate_request, *g_site);
  if (decision.outcome == shell::policy::GateOutcome::kSend && shell::policy::is_top_level_document(gate_request)) {
    g_top_level_chains.insert_or_assign(page_id, url);
  } else if (gate_request.continues_top_level) {
    g_top_level_chains.erase(page_id);
  }
  switch (decision.outcome) {
    case shell::policy::GateOutcome::kSend:
      return FALSE;
    case shell::policy::GateOutcome::kRefuseNavigation:
      report_refused_navigation(page, url, redirected_response != nullptr, decision.is_main_frame);
      refuse(request);
      return FALSE;
    case shell::policy::GateOutcome::kRefuse:
      refuse(request);
      return FALSE;
  }
  refuse(request);
  return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
  g_object_weak_ref(
      G_OBJECT(page),
      [](gpointer id, GObject*) { g_top_level_chains.erase(static_cast<guint64>(GPOINTER_TO_SIZE(id))); },
      GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(protocol::kHelloMessage, g_variant_new(protocol::kHelloFormat, own_identity().c_str())),
      nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  const char* expected = nullptr;
  const char* host = nullptr;
  const char* let_through = nullptr;
  auto* data = const_cast<GVariant*>(user_data);
  if (data != nullptr && g_variant_is_of_type(data, G_VARIANT_TYPE(protocol::kInitializationFormat))) {
    g_variant_get(data, "(&s&s&s)", &expected, &host, &let_through);
  }
  g_identity_matches = expected != nullptr && expected == own_identity();
  if (g_identity_matches) {
    g_site.emplace(host, *let_through != '\0' ? std::optional<std::string>(let_through) : std::nullopt);
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
