// New windows and window.close() on WebKitGTK. The decisions are the
// core's (shell/policy); this file only translates.
//
// Who asked for a new window: the UI process is not told which frame made
// the request. The request's Referer is the asking document's address as
// the engine sends it: a page cannot forge another origin there. Where it
// is missing (a blank window, noreferrer, a referrer policy) the window.open
// still needed the user's gesture (WebKit opens no window without one
// here), and a gesture belongs to the document the user's click or key
// went to. A script in an isolated world of every frame, which the page's
// own scripts cannot reach, reports each trusted activation with its
// document's origin, and focus leaving a document; the policy's
// UserActivations names the document from those. A frame's initial
// about:blank runs no such script: focus entering it leaves the document
// before, so it is never named, and neither is anyone while another
// origin's gesture may still be alive.

#include "shell/gtk/new_window.h"

#include <libsoup/soup.h>

#include "shell/platform/glib/gobject_ptr.h"

#include <optional>
#include <string>
#include <vector>


namespace shell::gtk {
namespace {

constexpr const char* kLogDomain = "velmor";

constexpr const char* kActivationWorld = "velmor-activation";
constexpr const char* kActivationHandler = "velmorActivation";
// Runs in an isolated world: its listeners and its channel are out of the
// page's reach, and as the first capture listeners on the window they see
// every event before the page's own can stop it.
constexpr const char* kActivationScript = R"js((function () {
  'use strict';
  var handler = webkit.messageHandlers.velmorActivation;
  ['mousedown', 'mouseup', 'pointerdown', 'pointerup', 'click', 'auxclick', 'dblclick', 'contextmenu',
   'keydown', 'keyup', 'keypress', 'touchstart', 'touchend'].forEach(function (type) {
    addEventListener(type, function (event) { if (event.isTrusted) handler.postMessage(self.origin); }, true);
  });
  addEventListener('blur', function (event) {
    if (event.isTrusted && event.target === window) handler.postMessage('');
  }, true);
})();)js";

void on_activation(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(message)) return;
  glib::GCharPtr origin(jsc_value_to_string(message));
  if (*origin == '\0') {
    w->activations.focus_left();
  } else {
    w->activations.activated(origin.get(), policy::UserActivations::Clock::now());
  }
}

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
  // The pages of this view report to the window whose channel they share.
  const EngineWindow* owner = w.engine->find(w.channel);
  if (owner != nullptr) asked.activated_document = owner->activations.document(policy::UserActivations::Clock::now());
  g_log(kLogDomain, G_LOG_LEVEL_DEBUG, "new window asked: url=%s requester=%s activated=%s gesture=%d",
        uri != nullptr ? uri : "", referer != nullptr ? referer : "(unknown)",
        asked.activated_document ? std::string(*asked.activated_document).c_str() : "(unknown)",
        asked.user_gesture ? 1 : 0);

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

Result<void> follow_user_activations(EngineWindow& window) {
  WebKitUserContentManager* content = window.content.get();
  g_signal_connect(content, "script-message-received::velmorActivation", G_CALLBACK(on_activation), &window);
  if (!webkit_user_content_manager_register_script_message_handler_in_world(content, kActivationHandler, kActivationWorld)) {
    return Error{"cannot register the activation handler"};
  }
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kActivationScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kActivationWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  return {};
}

void connect_new_window(EngineWindow& window, const WindowRequest& request) {
  g_signal_connect(window.view, "create", G_CALLBACK(on_create), &window);
  if (request.opener) {
    g_signal_connect(window.view, "ready-to-show", G_CALLBACK(on_ready_to_show), &window);
    g_signal_connect(window.view, "close", G_CALLBACK(on_close), &window);
  }
}

}  // namespace shell::gtk
