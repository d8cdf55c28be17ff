#pragma once
// The browser keys and mouse buttons of a window (shell/policy/keys.h's
// table).

#include "shell/gtk/gtk_engine.h"

namespace shell::gtk {

// Keys the page left alone, and the back/forward mouse buttons before the
// page sees them. Adds the find bar.
void connect_browser_keys(EngineWindow& w);

}  // namespace shell::gtk
