// New windows and window.close() on WebKitGTK. The decisions are the
// core's (shell/policy); this file only translates.
//
// Who asked for a new window: the UI process is not told which frame made
// the request. The request's Referer is the asking document's address as
// the engine sends it: a page cannot forge another origin there, and where
// it is missing (a referrer policy, an opaque origin) the requester is
// unknown, which counts as another site.

#include "shell/gtk/new_window.h"

#include <libsoup/soup.h>

#include <optional>
#include <string>
#include <vector>


namespace shell::gtk {
namespace {

constexpr const char* kLogDomain = "velmor";

// Asks the core about the window `action` asks for; the window's record,
// if it made one.
EngineWindow* ask_for_window(EngineWindow& w, WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;

  policy::NewWindowRequest asked;
  asked.url = uri != nullptr ? uri : "";
  if (referer != nullptr && *referer != '\0') asked.requester_url = referer;
  asked.user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  g_log(kLogDomain, G_LOG_LEVEL_DEBUG, "new window asked: url=%s requester=%s gesture=%d", uri != nullptr ? uri : "",
        referer != nullptr ? referer : "(unknown)", asked.user_gesture ? 1 : 0);

  const NewWindowDecision decision = w.engine->events().new_window_requested(w.id, asked);
  return decision.window ? w.engine->find(*decision.window) : nullptr;
}

// WebKit needs a view related to the opener here (window.opener); such a
// view's pages share the opener's message channel (see gtk_engine.cpp).
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  w->engine->answering_create = true;
  EngineWindow* made = ask_for_window(*w, action);
  w->engine->answering_create = false;
  return made != nullptr ? GTK_WIDGET(made->view) : nullptr;
}

// The size the page asked for is known only now; the window stays hidden
// until then.
void on_ready_to_show(WebKitWebView* view, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
  if (geometry.width > 0 && geometry.height > 0) {
    gtk_window_resize(GTK_WINDOW(w->window), geometry.width, geometry.height);
  }
  gtk_widget_show_all(w->window);
  gtk_window_present(GTK_WINDOW(w->window));
}

void on_close(WebKitWebView*, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  w->engine->close_window(w->id);
}

}  // namespace

bool take_middle_click(EngineWindow& window, WebKitPolicyDecision* decision, WebKitNavigationAction* action) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
      webkit_navigation_action_get_mouse_button(action) != GDK_BUTTON_MIDDLE) {
    return false;
  }
  webkit_policy_decision_ignore(decision);
  // Not related to the opener, so that it has a message channel of its own.
  if (EngineWindow* made = ask_for_window(window, action)) {
    // No `create` signal for this one: the window loads and shows itself.
    webkit_web_view_load_request(made->view, webkit_navigation_action_get_request(action));
    gtk_widget_show_all(made->window);
    gtk_window_present(GTK_WINDOW(made->window));
  }
  return true;
}

WebKitWebView* new_related_view(const EngineWindow& opener, WebKitUserContentManager* content, WebKitSettings* settings) {
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener.view, "user-content-manager",
                                      content, "settings", settings, nullptr));
}

void connect_new_window(EngineWindow& window, const WindowRequest& request) {
  g_signal_connect(window.view, "create", G_CALLBACK(on_create), &window);
  if (request.opener) {
    g_signal_connect(window.view, "ready-to-show", G_CALLBACK(on_ready_to_show), &window);
    g_signal_connect(window.view, "close", G_CALLBACK(on_close), &window);
  }
}

}  // namespace shell::gtk
