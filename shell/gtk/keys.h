#pragma once
// The browser keys and mouse buttons of a window (shell/policy/keys.h's
// table).

#include "shell/gtk/gtk_engine.h"

namespace shell::gtk {

// Alt+Left and Alt+Right as the pages of the window's content manager saw
// them (the page keeps them in an editable element or by preventDefault);
// before its view is made.
[[nodiscard]] Result<void> follow_history_keys(EngineWindow& w);

// Keys the page left alone, and the back/forward mouse buttons before the
// page sees them. Adds the find bar.
void connect_browser_keys(EngineWindow& w);

}  // namespace shell::gtk
