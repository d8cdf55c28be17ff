#pragma once
// The browser keys and mouse buttons of a window (shell/policy/keys.h's
// table), and closing that asks the page first.

#include "shell/gtk/gtk_engine.h"

namespace shell::gtk {

// Keys the page left alone, and the back/forward mouse buttons before the
// page sees them. Adds the find bar.
void connect_browser_keys(EngineWindow& w);

// The window manager's close goes to the core (EngineEvents::close_requested);
// the view's own close completes a close the page agreed to.
void connect_closing(EngineWindow& w);

// SIGTERM, SIGHUP and SIGINT (the session ending, the terminal gone) close
// every window without asking its page.
void watch_session_end(GtkEngine& engine);

}  // namespace shell::gtk
