#pragma once
// The find-in-page bar: a small panel over the top right of the page with a
// search field, previous/next, the number of matches, and a close button.

#include "shell/gtk/gtk_engine.h"

namespace shell::gtk {

// Places the window's view under an overlay that holds the (hidden) bar.
// Call once, after the view has been added to the window.
void add_find_bar(EngineWindow& w);

// Shows the bar with its field focused and its text selected.
void open_find_bar(EngineWindow& w);

}  // namespace shell::gtk
