// New windows, the context menu and window.close() on WebKitGTK. The
// decisions are the core's (shell/policy); this file only translates.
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

#include "shell/policy/context_menu.h"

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

policy::ContextMenuItem menu_item_of(WebKitContextMenuAction action) {
  using policy::ContextMenuItem;
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK: return ContextMenuItem::kBack;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD: return ContextMenuItem::kForward;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD: return ContextMenuItem::kReload;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP: return ContextMenuItem::kStop;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: return ContextMenuItem::kCut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY: return ContextMenuItem::kCopy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return ContextMenuItem::kPaste;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return ContextMenuItem::kSelectAll;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD: return ContextMenuItem::kCopyLinkAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD: return ContextMenuItem::kCopyImage;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD: return ContextMenuItem::kCopyImageAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW: return ContextMenuItem::kOpenLinkInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW: return ContextMenuItem::kOpenImageInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW: return ContextMenuItem::kOpenFrameInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW: return ContextMenuItem::kOpenMediaInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK: return ContextMenuItem::kDownloadLink;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK: return ContextMenuItem::kDownloadImage;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK: return ContextMenuItem::kDownloadMedia;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return ContextMenuItem::kInspect;
    default: return ContextMenuItem::kUnknown;
  }
}

const char* action_name(WebKitContextMenuAction action) {
  GEnumClass* actions = G_ENUM_CLASS(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
  const GEnumValue* value = g_enum_get_value(actions, static_cast<gint>(action));
  g_type_class_unref(actions);
  return value != nullptr ? value->value_nick : "unknown";
}

// Keeps the entries the policy keeps (by their stock action: custom and
// unknown entries go), then the separators that still separate something.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> removed;
  bool previous_is_separator = true;  // nothing before the first entry
  WebKitContextMenuItem* last_separator = nullptr;
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (previous_is_separator) {
        removed.push_back(item);
      } else {
        last_separator = item;
        previous_is_separator = true;
      }
      continue;
    }
    const bool keep = webkit_context_menu_item_get_submenu(item) == nullptr &&
                      policy::keep_context_menu_item(menu_item_of(webkit_context_menu_item_get_stock_action(item)));
    if (keep) {
      previous_is_separator = false;
      last_separator = nullptr;
    } else {
      removed.push_back(item);
    }
  }
  if (last_separator != nullptr && previous_is_separator) removed.push_back(last_separator);
  for (WebKitContextMenuItem* item : removed) webkit_context_menu_remove(menu, item);

  std::string kept;
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    if (!kept.empty()) kept += ',';
    kept += webkit_context_menu_item_is_separator(item) ? "-" : action_name(webkit_context_menu_item_get_stock_action(item));
  }
  g_log(kLogDomain, G_LOG_LEVEL_DEBUG, "context menu: [%s]", kept.c_str());
  // Nothing left: no menu at all.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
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
  g_signal_connect(window.view, "context-menu", G_CALLBACK(on_context_menu), &window);
  if (request.opener) {
    g_signal_connect(window.view, "ready-to-show", G_CALLBACK(on_ready_to_show), &window);
    g_signal_connect(window.view, "close", G_CALLBACK(on_close), &window);
  }
}

}  // namespace shell::gtk
