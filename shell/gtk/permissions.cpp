// Permission requests on WebKitGTK. WebKit names no frame for them; the
// frames that can reach this signal at all are the top-level document and
// frames it delegated the feature to (Permissions Policy), and the
// all-frames script (script_dialogs.cpp) answers notification, location,
// camera, microphone and clipboard requests itself in any frame not of the
// top document's origin. So the request is the top-level document's.

#include <string>
#include <vector>

#include "shell/gtk/window_bars.h"
#include "shell/platform/glib/gobject_ptr.h"

namespace shell::gtk {
namespace {

using policy::PermissionKind;
using policy::PermissionOutcome;

std::vector<PermissionKind> kinds_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {PermissionKind::kNotifications};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {PermissionKind::kGeolocation};
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {PermissionKind::kClipboardRead};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    std::vector<PermissionKind> kinds;
    if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back(PermissionKind::kCamera);
    if (webkit_user_media_permission_is_for_audio_device(media)) kinds.push_back(PermissionKind::kMicrophone);
    if (!kinds.empty()) return kinds;
  }
  // Display capture, device lists, pointer lock, storage access, …
  return {PermissionKind::kOther};
}

// A prompt waiting for the user's answer. Owned by its bar. WebKit holds
// the request without holding the page: its scripts run on meanwhile.
struct Prompt {
  GtkEngine* engine = nullptr;
  WindowId window = 0;
  glib::GObjectPtr<WebKitPermissionRequest> request;
  std::vector<PermissionKind> asked;
  bool answered = false;
  guint timeout = 0;
};

constexpr const char* kPromptKey = "velmor-prompt";

policy::PromptEnd end_of(int response) {
  if (response == GTK_RESPONSE_ACCEPT) return policy::PromptEnd::kAllow;
  if (response == GTK_RESPONSE_REJECT) return policy::PromptEnd::kBlock;
  return policy::PromptEnd::kNotNow;
}

void on_prompt_response(GtkInfoBar* bar, int response, gpointer data) {
  auto* prompt = static_cast<Prompt*>(data);
  if (prompt->answered) return;
  const policy::PromptOutcome outcome = policy::prompt_outcome(end_of(response));
  prompt->answered = true;
  if (outcome.allowed) {
    webkit_permission_request_allow(prompt->request.get());
  } else {
    webkit_permission_request_deny(prompt->request.get());
  }
  EngineWindow* w = prompt->engine->find(prompt->window);
  if (outcome.remember && w != nullptr) {
    for (PermissionKind kind : prompt->asked) {
      prompt->engine->events().permission_answered(prompt->window, kind, outcome.allowed);
    }
  }
  // The keyboard goes back to the page rather than to nowhere.
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(bar));
  GtkWidget* focus = GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
  const bool had_focus = focus != nullptr && gtk_widget_is_ancestor(focus, GTK_WIDGET(bar));
  gtk_widget_destroy(GTK_WIDGET(bar));
  if (had_focus && w != nullptr && w->view != nullptr) gtk_widget_grab_focus(GTK_WIDGET(w->view));
}

// Escape on the bar: "not now".
gboolean on_prompt_key(GtkWidget* bar, GdkEventKey* event, gpointer) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  gtk_info_bar_response(GTK_INFO_BAR(bar), GTK_RESPONSE_CLOSE);
  return TRUE;
}

void show_prompt(EngineWindow& w, WebKitPermissionRequest* request, std::vector<PermissionKind> asked,
                 const std::string& text) {
  WindowBars* bars = window_bars(w.window);
  if (bars == nullptr) {
    webkit_permission_request_deny(request);
    return;
  }
  auto* prompt = new Prompt{w.engine, w.id, glib::GObjectPtr<WebKitPermissionRequest>(
                                                WEBKIT_PERMISSION_REQUEST(g_object_ref(request))),
                            std::move(asked), false, 0};
  GtkWidget* bar = gtk_info_bar_new_with_buttons("Block", GTK_RESPONSE_REJECT, "Allow", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_QUESTION);
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  g_signal_connect(bar, "response", G_CALLBACK(on_prompt_response), prompt);
  g_signal_connect(bar, "key-press-event", G_CALLBACK(on_prompt_key), nullptr);
  prompt->timeout = g_timeout_add_seconds(
      static_cast<guint>(policy::kPromptUnansweredAfter.count()),
      [](gpointer data) -> gboolean {
        auto* unanswered = static_cast<GtkInfoBar*>(data);
        auto* p = static_cast<Prompt*>(g_object_get_data(G_OBJECT(unanswered), kPromptKey));
        if (p != nullptr) p->timeout = 0;
        gtk_info_bar_response(unanswered, GTK_RESPONSE_CLOSE);
        return G_SOURCE_REMOVE;
      },
      bar);
  // Unanswered when the window goes: denied, nothing remembered.
  g_object_set_data_full(G_OBJECT(bar), kPromptKey, prompt, [](gpointer data) {
    auto* gone = static_cast<Prompt*>(data);
    if (gone->timeout != 0) g_source_remove(gone->timeout);
    if (!gone->answered) webkit_permission_request_deny(gone->request.get());
    delete gone;
  });
  gtk_box_pack_start(GTK_BOX(bars->prompts), bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  const char* top = webkit_web_view_get_uri(view);
  std::vector<PermissionKind> to_ask;
  std::string text;
  bool denied = false;
  for (PermissionKind kind : kinds_of(request)) {
    const PermissionDecision decision = w->engine->events().permission_requested(w->id, kind, top != nullptr ? top : "");
    if (decision.outcome == PermissionOutcome::kDeny) denied = true;
    if (decision.outcome == PermissionOutcome::kAsk) {
      text += (text.empty() ? "" : "\n") + decision.prompt;
      to_ask.push_back(kind);
    }
  }
  if (denied) {
    webkit_permission_request_deny(request);
  } else if (to_ask.empty()) {
    webkit_permission_request_allow(request);
  } else {
    show_prompt(*w, request, std::move(to_ask), text);
  }
  return TRUE;
}

}  // namespace

void connect_permissions(EngineWindow& w) {
  g_signal_connect(w.view, "permission-request", G_CALLBACK(on_permission_request), &w);
}

}  // namespace shell::gtk
