#pragma once
// What a window's pages ask of the engine besides navigation — downloads,
// permissions, certificate errors, sign-in prompts, script dialogs — turned
// into EngineEvents and the core's answers turned back into WebKit calls.
// Each concern lives in a file of its own; the bars they show sit above
// (prompts) and below (downloads) the view.

#include <gtk/gtk.h>

#include "shell/gtk/gtk_engine.h"

namespace shell::gtk {

// Connects all of them to a window whose view is already in its window.
void connect_window_bars(EngineWindow& window);

void connect_downloads(EngineWindow& window, WebKitWebContext* context);
void connect_permissions(EngineWindow& window);
void connect_notifications(EngineWindow& window);
// Hands WebKit the user's remembered notification answer whenever it starts
// a web process (notifications.cpp).
void connect_answered_notifications(GtkEngine& engine, WebKitWebContext* context);
void connect_sign_in(EngineWindow& window);
void connect_script_dialogs(EngineWindow& window);

// The window's bar areas: prompts, then the find bar, above the view;
// downloads below it. Made by connect_window_bars; nullptr for a window
// without them.
struct WindowBars {
  GtkWidget* prompts = nullptr;
  GtkWidget* downloads = nullptr;
  GtkWidget* find = nullptr;
};
WindowBars* window_bars(GtkWidget* window);

// F6: the keyboard moves from the page to the first bar shown (prompts,
// find bar, download bar, in that order), from each bar to the next, and
// from the last back to the page. Shift+F6 (`backwards`): the same ring the
// other way, from the page to the last bar shown.
void focus_next_pane(EngineWindow& window, bool backwards = false);

// The window a view belongs to, or nullptr once it is gone.
EngineWindow* window_of_view(GtkEngine& engine, WebKitWebView* view);

}  // namespace shell::gtk
