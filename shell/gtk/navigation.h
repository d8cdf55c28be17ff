#pragma once
// Top-level navigations on WebKitGTK, and the UI-process half of the request
// gate (web_process/protocol.h):
// - the web-process module, loaded into every web process, refuses a
//   top-level document request that Site::may_load_at_top_level refuses
//   before it is sent, and says so (EngineEvents::navigation_refused);
// - a top-level response is decided again before anything of it is shown
//   (response_started), and a load that failed before any response is asked
//   about before its failure is shown (navigation_failed);
// - commits and finishes become page-load notices (page_load);
// - pages of the internal scheme are served from the shell
//   (internal_resource) and admitted only for the shell's own loads.
// No window's navigation goes ahead before the module has answered as the
// program's own.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "shell/core/result.h"
#include "shell/gtk/gtk_engine.h"
#include "shell/policy/site.h"

namespace shell::gtk {

struct RequestGateModule {
  std::string folder;    // holds request_gate::kModuleFileName and nothing else
  std::string identity;  // what the module must answer
};

// Where this program's module is (lib/<program>/web-process/ beside the
// program's folder) and what it must answer.
RequestGateModule request_gate_module();

// Before the context's first web process: the internal scheme, and the
// module with the program's Site. A missing module is an error.
[[nodiscard]] Result<void> prepare_navigation(GtkEngine& engine, WebKitWebContext* context, const policy::Site& site);

// Connects a window's view; before the engine's other handlers.
void connect_navigation(EngineWindow& window);

// The shell itself is about to load `url` in the window: the one way a page
// of the internal scheme gets into it.
void note_own_load(EngineWindow& window, std::string_view url);

// Whether a failed load is a request the gate refused (nothing to show).
bool is_refused_by_gate(std::string_view uri);

}  // namespace shell::gtk
