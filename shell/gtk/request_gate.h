#pragma once
// The UI-process half of the request gate (request_gate_protocol.h): loads
// the program's web-process module into every web process, checks that it
// answers as the program's own before any navigation of a window goes ahead,
// turns the navigations it refused into EngineEvents::navigation_starting,
// and keeps pages of the internal scheme for the shell's own loads.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "shell/core/result.h"
#include "shell/gtk/gtk_engine.h"

namespace shell::gtk {

struct RequestGateModule {
  std::string folder;    // holds request_gate::kModuleFileName and nothing else
  std::string identity;  // what the module must answer
};

// Where this program's module is and what it answers; defined by the
// program, which builds the module with it.
RequestGateModule request_gate_module();

// Before the context's first web process: a missing module is an error.
[[nodiscard]] Result<void> prepare_request_gate(WebKitWebContext* context);

// Connects a window's view to the gate; before the engine's own handlers.
void connect_request_gate(EngineWindow& window);

// The shell itself is about to load `url` in the window: the one way a page
// of the internal scheme gets into it.
void note_own_load(EngineWindow& window, std::string_view url);

// Whether a failed load is a request the gate refused (nothing to show).
bool is_refused_by_gate(std::string_view uri);

}  // namespace shell::gtk
