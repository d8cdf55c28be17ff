// The Linux engine: GTK 3 windows with WebKitGTK (4.1 API) web views. It
// only translates: engine calls into GTK and WebKit calls, WebKit's signals
// into EngineEvents.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "shell/app/engine.h"
#include "shell/gtk/gtk_engine.h"
#include "shell/app/internal_scheme.h"
#include "shell/gtk/browser_keys.h"
#include "shell/gtk/engine_tuning.h"
#include "shell/gtk/recovery.h"
#include "shell/gtk/new_window.h"
#include "shell/gtk/request_gate.h"
#include "shell/policy/bridge_sender.h"
#include "shell/gtk/page_grants.h"
#include "shell/platform/glib/gobject_ptr.h"
#include "shell/platform/user_folders.h"

namespace shell::gtk {
namespace {

using glib::GCharPtr;
using glib::GErrorPtr;
using glib::GObjectPtr;

constexpr const char* kBridgeHandlerName = "velmor";
// Calls that get no answer keep their reply open, so that the page's
// promise stays pending; bounded, the oldest is released first.
constexpr std::size_t kMaxUnansweredReplies = 256;

// Serves the shell's own documents under its internal scheme.
void serve_internal_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* engine = static_cast<GtkEngine*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (auto resource = engine->events().internal_resource(path != nullptr ? path : "")) {
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
        resource->content.data(), static_cast<gssize>(resource->content.size()), nullptr));
    const std::string mime(resource->mime_type);
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(resource->content.size()),
                                     mime.c_str());
    return;
  }
  GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path != nullptr ? path : ""));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace

Result<void> GtkEngine::create_context(const WindowRequest& request) {
  // The persistent profile: data in the chosen profile folder, cache in the
  // user's cache folder under the same name.
  GObjectPtr<WebKitWebsiteDataManager> data;
  if (request.profile_folder) {
    const std::string cache_dir = platform::join_path(g_get_user_cache_dir(), request.application_id);
    if (auto ready = prepare_engine_folders(*request.profile_folder, cache_dir); !ready) return ready.error();
    data.reset(webkit_website_data_manager_new("base-data-directory", request.profile_folder->c_str(),
                                               "base-cache-directory", cache_dir.c_str(), nullptr));
    if (!data) return Error{"cannot create the website data manager"};
    // Cookies are kept in memory unless given a file.
    const std::string cookie_file = platform::join_path(*request.profile_folder, "cookies.sqlite");
    warn_if_cookie_store_unusable(cookie_file);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()),
                                                 cookie_file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  } else {
    context_.reset(webkit_web_context_new());
  }
  if (!context_) return Error{"cannot create the web context"};
  // Off by default in this API; must be set before the first load.
  webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
  webkit_web_context_register_uri_scheme(context_.get(), std::string(kInternalScheme).c_str(), serve_internal_scheme,
                                         this, nullptr);
  if (auto gate = prepare_request_gate(context_.get()); !gate) return gate.error();
  return {};
}

namespace {

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  // At STARTED the view may still report the previous address; at COMMITTED
  // it is the new document's, which is what a started notice is about.
  PageLoadPhase phase;
  if (event == WEBKIT_LOAD_COMMITTED) {
    phase = PageLoadPhase::kStarted;
  } else if (event == WEBKIT_LOAD_FINISHED) {
    phase = PageLoadPhase::kFinished;
  } else {
    return;
  }
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr) return;
  w->engine->events().page_load(w->id, uri, phase);
}

// WebKit names no frame when a navigation is proposed: top-level
// navigations are decided in the web process before their request is sent
// (request_gate.h). Their responses are checked again here, before anything
// of them is parsed, run or shown, for a document that got past it.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // Addresses no engine loads (mail, phone, …) go on to the web process,
    // whose module refuses them and says which frame asked (request_gate).
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    return take_middle_click(*w, decision, action) ? TRUE : FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    const char* uri = webkit_uri_response_get_uri(response);
    const char* requested = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
    if (uri == nullptr) return FALSE;
    const NavigationStart start{uri, requested != nullptr && std::string_view(requested) != uri};
    if (w->engine->events().navigation_starting(w->id, start) == NavigationDecision::kCancel) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return refuse_empty_error_answer(*w, decision, response);
  }
  return FALSE;
}

// A navigation we cancelled is not an error the user should see: the page
// they were on stays. A load that failed before any response (a refused
// connection, say) never reached the response decision: it is decided now,
// before WebKit commits an error page for it.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return TRUE;
  }
  if (uri == nullptr) return FALSE;
  if (is_refused_by_gate(uri)) return TRUE;
  if (w->engine->events().navigation_starting(w->id, NavigationStart{uri, false}) == NavigationDecision::kCancel) {
    return TRUE;
  }
  return report_load_failure(*w, uri, error);
}

// The address of the page that sent a message on window `w`'s channel
// (shell/policy/bridge_sender.h): the channel is shared by `w` and the
// windows WebKit related to it.
std::optional<std::string> sender_address(const GtkEngine& engine, const EngineWindow& w) {
  std::vector<std::string> shown;
  for (const auto& [id, other] : engine.windows()) {
    if (other->channel != w.id || other->view == nullptr) continue;
    const char* uri = webkit_web_view_get_uri(other->view);
    shown.emplace_back(uri != nullptr ? uri : "");
  }
  const std::vector<std::string_view> addresses(shown.begin(), shown.end());
  return policy::bridge_sender(addresses);
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  GtkEngine& engine = *w->engine;
  // Only strings are bridge calls; anything else stays unanswered too.
  const BridgeMessageId id = engine.next_message_id();
  if (w->pending_replies.size() == kMaxUnansweredReplies) {
    webkit_script_message_reply_unref(w->pending_replies.begin()->second);
    w->pending_replies.erase(w->pending_replies.begin());
  }
  w->pending_replies.emplace(id, webkit_script_message_reply_ref(reply));
  if (!jsc_value_is_string(message)) return TRUE;
  if (!w->reply_context) w->reply_context.reset(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))));
  GCharPtr text(jsc_value_to_string(message));
  const auto sender = sender_address(engine, *w);
  g_log("velmor", G_LOG_LEVEL_DEBUG, "bridge message on the channel of window %u from %s", w->id,
        sender ? sender->c_str() : "(cannot be told apart)");
  // Refused: no answer, like any message the bridge does not take.
  if (!sender) return TRUE;
  engine.events().bridge_message(w->id, id, text.get(), *sender);
  return TRUE;
}

void set_window_icon(GtkWindow* window, const WindowIcon& icon) {
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                        static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                        static_cast<int>(icon.width * 4), nullptr, nullptr));
  if (pixbuf) gtk_window_set_icon(window, pixbuf.get());
}

void apply_geometry(GtkWindow* window, const WindowSettings& settings) {
  gtk_window_set_default_size(window, static_cast<int>(settings.width), static_cast<int>(settings.height));
  GdkGeometry geometry{};
  int hints = 0;
  if (settings.min_width || settings.min_height) {
    geometry.min_width = static_cast<int>(settings.min_width.value_or(0));
    geometry.min_height = static_cast<int>(settings.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (settings.max_width || settings.max_height) {
    geometry.max_width = static_cast<int>(settings.max_width.value_or(G_MAXSHORT));
    geometry.max_height = static_cast<int>(settings.max_height.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  if (settings.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (settings.x && settings.y) gtk_window_move(window, static_cast<int>(*settings.x), static_cast<int>(*settings.y));
}

}  // namespace

Result<void> GtkEngine::create_window(const WindowRequest& request) {
  const WindowSettings& settings = *request.settings;
  if (!context_) {
    // Desktops match windows to their launcher by this name.
    g_set_prgname(request.application_id.c_str());
    gdk_set_program_class(request.application_id.c_str());
    if (auto made = create_context(request); !made) return made.error();
  }
  auto owned = std::make_unique<EngineWindow>();
  EngineWindow* w = owned.get();
  w->engine = this;
  w->id = request.id;

  w->content.reset(webkit_user_content_manager_new());
  g_signal_connect(w->content.get(), "script-message-with-reply-received::velmor", G_CALLBACK(on_bridge_message), w);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(w->content.get(), kBridgeHandlerName,
                                                                              nullptr)) {
    return Error{"cannot register the bridge's message handler"};
  }

  GObjectPtr<WebKitSettings> view_settings(webkit_settings_new());
  webkit_settings_set_enable_javascript(view_settings.get(), !settings.javascript_disabled);
  webkit_settings_set_enable_developer_extras(view_settings.get(), settings.devtools.value_or(false));
  // Windows only after a user's gesture.
  webkit_settings_set_javascript_can_open_windows_automatically(view_settings.get(), FALSE);
  if (settings.user_agent) webkit_settings_set_user_agent(view_settings.get(), settings.user_agent->c_str());
  apply_rendering_path(view_settings.get(), rendering_path());
  // WebKitGTK binds no zoom keys itself, so zoom shortcuts stay off.

  w->channel = w->id;
  if (request.opener && answering_create) {
    EngineWindow* opener = find(*request.opener);
    if (opener == nullptr) return Error{"the window that asked for a new one is gone"};
    w->view = new_related_view(*opener, w->content.get(), view_settings.get());
    // WebKit gives the related page its opener's content manager.
    w->channel = opener->channel;
  } else {
    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                           w->content.get(), "settings", view_settings.get(), nullptr));
  }
  connect_request_gate(*w);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(on_load_changed), w);
  g_signal_connect(w->view, "load-failed", G_CALLBACK(on_load_failed), w);
  connect_new_window(*w, request);
  connect_recovery(*w);

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(w->window);
  gtk_window_set_title(window, settings.title.c_str());
  apply_geometry(window, settings);
  if (request.width && request.height) {
    gtk_window_set_default_size(window, static_cast<int>(*request.width), static_cast<int>(*request.height));
  }
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_deletable(window, settings.closable);
  gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
  gtk_window_set_keep_above(window, settings.always_on_top);
  gtk_window_set_keep_below(window, settings.always_on_bottom);
  gtk_window_set_accept_focus(window, settings.focusable);
  if (request.icon) set_window_icon(window, *request.icon);

  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  connect_browser_keys(*w);
  connect_closing(*w);
  connect_page_grants(*w);
  g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* gone = static_cast<EngineWindow*>(data);
                     GtkEngine* engine = gone->engine;
                     const WindowId id = gone->id;
                     // The view and its content manager may outlive this
                     // record while GTK tears them down: no signal may reach it.
                     g_signal_handlers_disconnect_by_data(gone->view, gone);
                     g_signal_handlers_disconnect_by_data(gone->content.get(), gone);
                     gone->view = nullptr;
                     engine->forget(id);
                     engine->events().window_closed(id);
                   }),
                   w);
  if (settings.maximized) gtk_window_maximize(window);
  if (settings.fullscreen) gtk_window_fullscreen(window);
  windows_.emplace(request.id, std::move(owned));
  // A window a page asked for shows once the engine says it is ready.
  if (settings.visible && !request.opener) {
    gtk_widget_show_all(w->window);
    if (settings.focused) gtk_window_present(window);
  }
  return {};
}


Result<void> GtkEngine::initialize(EngineEvents& events) {
  events_ = &events;
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot initialise GTK: no display"};
  connect_network_monitor(*this);
  watch_session_end(*this);
  return {};
}

void GtkEngine::add_document_start_script(WindowId id, std::string source) {
  EngineWindow* w = find(id);
  if (w == nullptr) return;
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(w->content.get(), script);
  webkit_user_script_unref(script);
}

void GtkEngine::load(WindowId id, std::string url) {
  EngineWindow* w = find(id);
  if (w == nullptr) return;
  note_own_load(*w, url);
  webkit_web_view_load_uri(w->view, url.c_str());
}

void GtkEngine::replace_page(WindowId id, std::string url) {
  EngineWindow* w = find(id);
  if (w == nullptr) return;
  // A page's scripts can stop any load (window.stop() in a loop): they go
  // with its web process, and the next load starts a fresh one.
  webkit_web_view_terminate_web_process(w->view);
  note_own_load(*w, url);
  webkit_web_view_load_uri(w->view, url.c_str());
}

void GtkEngine::close_window(WindowId id) {
  if (EngineWindow* w = find(id)) gtk_widget_destroy(w->window);
}

void GtkEngine::evaluate_script(WindowId id, std::string source) {
  EngineWindow* w = find(id);
  if (w == nullptr) return;
  webkit_web_view_evaluate_javascript(
      w->view, source.c_str(), static_cast<gssize>(source.size()), nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer) {
        GError* raw = nullptr;
        GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &raw));
        if (raw != nullptr) {
          GErrorPtr error(raw);
          std::fprintf(stderr, "script evaluation failed: %s\n", error->message);
        }
      },
      nullptr);
}

void GtkEngine::reply(WindowId id, BridgeMessageId message, std::string json) {
  EngineWindow* w = find(id);
  if (w == nullptr) return;
  auto it = w->pending_replies.find(message);
  if (it == w->pending_replies.end()) return;
  WebKitScriptMessageReply* reply = it->second;
  w->pending_replies.erase(it);
  GObjectPtr<JSCValue> value(jsc_value_new_string(w->reply_context.get(), json.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
  webkit_script_message_reply_unref(reply);
}

bool GtkEngine::post(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return true;
}

void GtkEngine::run_loop() { gtk_main(); }
void GtkEngine::quit() { gtk_main_quit(); }

}  // namespace shell::gtk

namespace shell {
std::unique_ptr<Engine> make_platform_engine() { return std::make_unique<gtk::GtkEngine>(); }
}  // namespace shell
