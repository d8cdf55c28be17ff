#pragma once
// The find-in-page bar: a strip in the bar column above the page (after the
// prompts) with a search field, "3 of 5", previous/next and a close button.

#include "shell/gtk/gtk_engine.h"

namespace shell::gtk {

// Makes the (hidden) bar in the window's bar column. Call once, after
// connect_window_bars.
void add_find_bar(EngineWindow& w);

// Shows the bar with its field focused and its text selected.
void open_find_bar(EngineWindow& w);

// F3 / Ctrl+G and their Shift forms: the next or previous match. A closed
// bar opens, searching again for what it last had.
void find_next(EngineWindow& w, bool backwards);

}  // namespace shell::gtk
