#pragma once
// Recovery in the Linux engine: failed loads, an error answer with nothing
// to show, a web process gone, the network coming back.

#include <webkit2/webkit2.h>

#include <string>

#include "shell/core/result.h"
#include "shell/gtk/gtk_engine.h"

namespace shell::gtk {

// Connects the window's view to the recovery events: "web-process-terminated",
// and "load-changed" to find an error answer that turned out empty.
void connect_recovery(EngineWindow& w);

// Connects GIO's network monitor to EngineEvents::network_available.
void connect_network_monitor(GtkEngine& engine);

// A top-level load failed (after the navigation rule let it through):
// reports it and returns TRUE, so that WebKit shows no error page.
gboolean report_load_failure(EngineWindow& w, const char* uri, const GError* error);

// At the top-level response: an HTTP error with an empty body is refused
// here and reported as a failure; TRUE when it was.
gboolean refuse_empty_error_answer(EngineWindow& w, WebKitPolicyDecision* decision, WebKitURIResponse* response);

// The engine's error as the shell classifies it.
policy::LoadFailure classify_load_error(const GError* error);

}  // namespace shell::gtk
