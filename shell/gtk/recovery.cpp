// Recovery in the Linux engine: WebKit's and GIO's signals translated into
// the shell's recovery events; the decisions are the core's.

#include "shell/gtk/recovery.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "shell/platform/glib/gobject_ptr.h"
#include "shell/platform/user_folders.h"

namespace shell::gtk {
namespace {

using policy::LoadFailure;
using policy::LoadFailureKind;

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  // The shell ends a page's process itself to replace the page; that load
  // is already under way.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* w = static_cast<EngineWindow*>(data);
  w->engine->events().page_process_gone(w->id);
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  if (available) static_cast<GtkEngine*>(data)->events().network_available();
}

// A read of a committed error answer's body, under way. It names the window
// by id: the record may be gone by the time the data arrives.
struct BodyCheck {
  GtkEngine* engine;
  WindowId window;
  std::uint64_t load_serial;
  int status;
  std::string address;
};

void on_error_answer_body(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<BodyCheck> check(static_cast<BodyCheck*>(data));
  gsize length = 0;
  GError* raw_error = nullptr;
  const glib::GCharPtr body(reinterpret_cast<char*>(
      webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &length, &raw_error)));
  if (raw_error != nullptr) {
    const glib::GErrorPtr error(raw_error);
    // Cancelled: the window is gone, and with it the engine may be.
    if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      std::fprintf(stderr, "cannot read the answer of %s: %s\n", check->address.c_str(), error->message);
    }
    return;
  }
  EngineWindow* w = check->engine->find(check->window);
  // Another load started since: this answer is no longer what the window shows.
  if (w == nullptr || w->load.serial != check->load_serial) return;
  // WebKit hands an empty resource back as one NUL byte, never as nothing
  // (measured with 2.50): that byte alone is an empty body.
  const bool empty = length == 0 || body == nullptr || (length == 1 && body.get()[0] == '\0');
  if (policy::shows_http_answer(check->status, empty ? 0 : static_cast<std::uint64_t>(length))) return;
  w->engine->events().load_failed(w->id, check->address, LoadFailure{LoadFailureKind::kEmptyHttpError, check->status});
}

// An error answer whose length was not declared (chunked, or ended by
// closing the connection) commits before its body arrives, so an empty one
// would be a blank window. Once its load has finished, the body is read
// back; an empty one is reported like one declared empty.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      w->load = TopLevelLoad{w->load.serial + 1, false, false};
      return;
    case WEBKIT_LOAD_COMMITTED:
      w->load.committed = true;
      return;
    case WEBKIT_LOAD_FINISHED:
      break;
    default:
      return;
  }
  // A load that failed or was refused before it committed shows no answer.
  if (!w->load.committed || w->load.settled) return;
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  if (resource == nullptr) return;
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  if (response == nullptr) return;
  const guint status = webkit_uri_response_get_status_code(response);
  if (status < 400) return;
  const char* uri = webkit_web_resource_get_uri(resource);
  w->load.settled = true;
  webkit_web_resource_get_data(
      resource, w->gone.get(), on_error_answer_body,
      new BodyCheck{w->engine, w->id, w->load.serial, static_cast<int>(status), uri != nullptr ? uri : ""});
}

}  // namespace

void connect_recovery(EngineWindow& w) {
  g_signal_connect(w.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &w);
  g_signal_connect(w.view, "load-changed", G_CALLBACK(on_load_changed), &w);
}

void connect_network_monitor(GtkEngine& engine) {
  // The default monitor lives as long as the process, like the engine.
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  if (monitor != nullptr) g_signal_connect(monitor, "network-changed", G_CALLBACK(on_network_changed), &engine);
}

policy::LoadFailure classify_load_error(const GError* error) {
  if (error == nullptr) return {LoadFailureKind::kOther};
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return {LoadFailureKind::kCancelled};
  }
  if (error->domain == G_RESOLVER_ERROR) return {LoadFailureKind::kNameNotResolved};
  // A connection reset or closed in the middle of the handshake is no
  // failed security check: glib-networking reports a reset there as
  // NOT_TLS ("Peer failed to perform TLS handshake: … reset by peer",
  // measured with 2.74), an early close as EOF.
  if (g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_NOT_TLS) || g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_EOF)) {
    return {LoadFailureKind::kConnectionReset};
  }
  if (error->domain == G_TLS_ERROR) return {LoadFailureKind::kTlsFailed};
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED: return {LoadFailureKind::kConnectionRefused};
      case G_IO_ERROR_CONNECTION_CLOSED:  // the same code as G_IO_ERROR_BROKEN_PIPE
      case G_IO_ERROR_PARTIAL_INPUT: return {LoadFailureKind::kConnectionReset};
      case G_IO_ERROR_TIMED_OUT: return {LoadFailureKind::kTimedOut};
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE: return {LoadFailureKind::kNetworkUnreachable};
      case G_IO_ERROR_CANCELLED: return {LoadFailureKind::kCancelled};
      default: break;
    }
  }
  return {LoadFailureKind::kOther};
}

gboolean report_load_failure(EngineWindow& w, const char* uri, const GError* error) {
  w.load.settled = true;
  const LoadFailure failure = classify_load_error(error);
  if (error != nullptr) {
    g_log("velmor", G_LOG_LEVEL_DEBUG, "load failed: %s (%s %d)", error->message, g_quark_to_string(error->domain),
          error->code);
  }
  // The shell's page says why in plain words; an unexpected error is kept
  // for whoever reads the log.
  if (error != nullptr && failure.kind == LoadFailureKind::kOther) {
    std::fprintf(stderr, "load failed: %s (%s %d)\n", error->message, g_quark_to_string(error->domain), error->code);
  }
  w.engine->events().load_failed(w.id, uri != nullptr ? uri : "", failure);
  return TRUE;
}

gboolean refuse_empty_error_answer(EngineWindow& w, WebKitPolicyDecision* decision, WebKitURIResponse* response) {
  const guint status = webkit_uri_response_get_status_code(response);
  if (status < 400) return FALSE;
  // Only a body declared empty is known to be empty before it arrives.
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (headers == nullptr || soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) return FALSE;
  if (policy::shows_http_answer(static_cast<int>(status),
                                static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers)))) {
    return FALSE;
  }
  const char* uri = webkit_uri_response_get_uri(response);
  webkit_policy_decision_ignore(decision);
  w.engine->events().load_failed(w.id, uri != nullptr ? uri : "",
                                 LoadFailure{LoadFailureKind::kEmptyHttpError, static_cast<int>(status)});
  return TRUE;
}

bool GtkEngine::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  const guint source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return source != 0;
}

}  // namespace shell::gtk
