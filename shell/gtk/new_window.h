#pragma once
// The GTK engine's translations of a page's requests beyond its own
// top-level navigation: new windows (the view's `create` signal) and the
// window a page opened closing itself.

#include "shell/gtk/gtk_engine.h"

namespace shell::gtk {

// Follows the user's activations in the pages of the window's content
// manager (who asked for a window no request names); before its view is made.
[[nodiscard]] Result<void> follow_user_activations(EngineWindow& window);

// Connects the view's `create` and (for a window a page opened) `close`
// and `ready-to-show` signals.
void connect_new_window(EngineWindow& window, const WindowRequest& request);

// A middle click on a link: WebKit would load it in the same view, but it
// is a request for a new window. Decided as one; the navigation itself is
// always ignored. True when `action` was such a click.
bool take_middle_click(EngineWindow& window, WebKitPolicyDecision* decision, WebKitNavigationAction* action);

// The view of a window a page of `opener` asked for: related to the
// opener's, so that the two share a web process and window.opener works.
WebKitWebView* new_related_view(const EngineWindow& opener, WebKitUserContentManager* content, WebKitSettings* settings);

}  // namespace shell::gtk
