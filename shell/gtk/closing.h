#pragma once
// Closing a window: the window manager's close and the session ending go to
// the core (EngineEvents::close_requested), which answers with close_window
// or ask_page_to_close.

#include "shell/gtk/gtk_engine.h"

namespace shell::gtk {

// The window manager's close goes to the core; the view's own close
// completes a close the page agreed to.
void connect_closing(EngineWindow& w);

// The user chose to stay on window `id`'s page when asked to leave it: the
// answer to ask_page_to_leave, if that asked.
void page_stayed(GtkEngine& engine, WindowId id);

// SIGTERM, SIGHUP and SIGINT (the session ending, the terminal gone) close
// every window without asking its page.
void watch_session_end(GtkEngine& engine);

}  // namespace shell::gtk
