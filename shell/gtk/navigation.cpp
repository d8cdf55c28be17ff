#include "shell/gtk/navigation.h"

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/new_window.h"
#include "shell/gtk/recovery.h"
#include "shell/gtk/web_process/protocol.h"
#include "shell/policy/frame_navigation.h"
#include "shell/policy/site.h"
#include "shell/platform/glib/gobject_ptr.h"
#include "shell/platform/user_folders.h"

namespace shell::gtk {
namespace {

namespace protocol = request_gate;
using glib::GCharPtr;
using glib::GErrorPtr;
using glib::GObjectPtr;

constexpr const char* kStateKey = "velmor-request-gate";
// From a window's first navigation; the module answers as its page is made.
constexpr guint kHelloTimeoutSeconds = 15;
// Navigations to other schemes whose refusal is still to come.
constexpr std::size_t kMaxAwaitedRefusals = 16;

// A window view's gate, kept on the view itself.
struct GateState {
  GtkEngine* engine = nullptr;
  WindowId id = 0;
  bool ready = false;
  // Navigations that came before the module's answer.
  std::vector<GObjectPtr<WebKitPolicyDecision>> held;
  guint hello_timeout = 0;
  std::string own_internal_load;
  // A refused address of another scheme is a navigation only if the engine
  // asked about a navigation to it first (an image of a mailto: address is
  // refused too, and is not one).
  std::deque<std::string> awaited_refusals;

  ~GateState() {
    if (hello_timeout != 0) g_source_remove(hello_timeout);
    for (auto& decision : held) webkit_policy_decision_ignore(decision.get());
  }
};

GateState* state_of(WebKitWebView* view) {
  return static_cast<GateState*>(g_object_get_data(G_OBJECT(view), kStateKey));
}

// Whether a navigation of the window may go ahead as far as the gate goes.
bool admit(GateState& state, std::string_view uri) {
  if (policy::is_internal_address(uri)) {
    if (uri != state.own_internal_load) return false;
    state.own_internal_load.clear();
    return true;
  }
  if (!policy::engine_loads_address(uri)) {
    // The web process refuses it before anything happens, and says which
    // frame asked.
    if (state.awaited_refusals.size() == kMaxAwaitedRefusals) state.awaited_refusals.pop_front();
    state.awaited_refusals.emplace_back(uri);
  }
  return true;
}

void fail_window(GateState& state, std::string message) {
  state.engine->events().window_failed(state.id, Error{std::move(message)});
}

gboolean on_navigation_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  GateState* state = state_of(view);
  if (state == nullptr) return FALSE;
  if (!state->ready) {
    state->held.emplace_back(WEBKIT_POLICY_DECISION(g_object_ref(decision)));
    if (state->hello_timeout == 0) {
      state->hello_timeout = g_timeout_add_seconds(
          kHelloTimeoutSeconds,
          [](gpointer data) -> gboolean {
            auto* late = static_cast<GateState*>(data);
            late->hello_timeout = 0;
            fail_window(*late, "the engine's web-process module did not start (" +
                                   platform::join_path(request_gate_module().folder, protocol::kModuleFileName) + ")");
            return G_SOURCE_REMOVE;
          },
          state);
    }
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr || !admit(*state, uri)) {
    // The shell's own page reloaded (the context menu's Reload): the core
    // tries the site instead.
    if (uri != nullptr && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD) {
      (void)state->engine->events().reload_requested(state->id);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void on_hello(GateState& state, GVariant* parameters) {
  const char* identity = "";
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kHelloFormat))) {
    g_variant_get(parameters, "(&s)", &identity);
  }
  const std::string expected = request_gate_module().identity;
  if (expected != identity) {
    fail_window(state, "the engine's web-process module is another program's: it is \"" + std::string(identity) +
                           "\", \"" + expected + "\" was expected");
    return;
  }
  if (state.ready) return;
  state.ready = true;
  if (state.hello_timeout != 0) g_source_remove(std::exchange(state.hello_timeout, 0));
  for (auto& decision : std::exchange(state.held, {})) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision.get()));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && admit(state, uri)) {
      webkit_policy_decision_use(decision.get());
    } else {
      webkit_policy_decision_ignore(decision.get());
    }
  }
}

void on_refused(GateState& state, GVariant* parameters) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kRefusedFormat))) return;
  const char* url = nullptr;
  gboolean is_redirect = FALSE;
  gboolean is_main_frame = FALSE;
  g_variant_get(parameters, "(&sbb)", &url, &is_redirect, &is_main_frame);
  if (!policy::engine_loads_address(url)) {
    auto& awaited = state.awaited_refusals;
    auto it = std::find(awaited.begin(), awaited.end(), std::string_view(url));
    if (it == awaited.end()) return;
    awaited.erase(it);
  }
  // Frames launch nothing: only the top-level document's own navigation
  // reaches the guard, which may hand it over.
  const policy::FrameNavigationRequest request{
      url, is_main_frame != FALSE ? policy::NavigationFrame::kTopLevel : policy::NavigationFrame::kChild, false};
  if (policy::decide_frame_navigation(request) != policy::FrameNavigationOutcome::kAskGuard) return;
  NavigationStart start{url, is_redirect != FALSE};
  start.is_main_frame = is_main_frame != FALSE;
  state.engine->events().navigation_refused(state.id, start);
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
  GateState* state = state_of(view);
  if (state == nullptr) return FALSE;
  const std::string_view name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr) return FALSE;
  if (name == protocol::kHelloMessage) {
    on_hello(*state, parameters);
    return TRUE;
  }
  if (name == protocol::kRefusedMessage) {
    // Only a module that answered as ours speaks for the window.
    if (state->ready) on_refused(*state, parameters);
    return TRUE;
  }
  return FALSE;
}

// Serves the shell's own documents under its internal scheme.
void serve_internal_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* engine = static_cast<GtkEngine*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (auto resource = engine->events().internal_resource(path != nullptr ? path : "")) {
    if (resource->mime_type == "text/html") {
      g_log("velmor", G_LOG_LEVEL_DEBUG, "shell page %s: %.*s", path, static_cast<int>(resource->content.size()),
            reinterpret_cast<const char*>(resource->content.data()));
    }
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
// (the gate below). Their responses are checked again here, before anything
// of them is parsed, run or shown, for a document that got past it.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // Addresses no engine loads (mail, phone, …) go on to the web process,
    // whose module refuses them and says which frame asked (the gate below).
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
    if (w->engine->events().response_started(w->id, start) == NavigationDecision::kCancel) {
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
  if (w->engine->events().navigation_failed(w->id, uri) == NavigationDecision::kCancel) {
    return TRUE;
  }
  return report_load_failure(*w, uri, error);
}

}  // namespace

RequestGateModule request_gate_module() {
  static const RequestGateModule module = [] {
    // The program's own file, links resolved, not what it was started as:
    // its module is in lib/<program>/web-process/ beside the program's
    // folder, in the build tree and installed alike (/usr/bin/velmor,
    // /usr/lib/velmor/web-process/).
    GCharPtr program(g_file_read_link("/proc/self/exe", nullptr));
    GCharPtr folder(g_path_get_dirname(program ? program.get() : "."));
    GCharPtr name(g_path_get_basename(program ? program.get() : "."));
    GCharPtr joined(g_build_filename(folder.get(), "..", "lib", name.get(), "web-process", nullptr));
    GCharPtr canonical(g_canonicalize_filename(joined.get(), nullptr));
    return RequestGateModule{canonical.get(), request_gate::program_identity(name.get())};
  }();
  return module;
}

Result<void> prepare_navigation(GtkEngine& engine, WebKitWebContext* context, const policy::Site& site) {
  webkit_web_context_register_uri_scheme(context, std::string(policy::kInternalScheme).c_str(), serve_internal_scheme,
                                         &engine, nullptr);
  const RequestGateModule module = request_gate_module();
  const std::string file = platform::join_path(module.folder, protocol::kModuleFileName);
  if (!g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) {
    return Error{"the engine's web-process module is missing: " + file};
  }
  webkit_web_context_set_web_extensions_directory(context, module.folder.c_str());
  // The sandbox shows a web process only the system's folders otherwise.
  webkit_web_context_add_path_to_sandbox(context, module.folder.c_str(), TRUE);
  // The module applies the very Site the program runs with.
  const std::string host(site.host());
  const std::string let_through(site.let_through_host().value_or(""));
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new(protocol::kInitializationFormat, module.identity.c_str(), host.c_str(), let_through.c_str()));
  return {};
}

void connect_navigation(EngineWindow& window) {
  auto* state = new GateState;
  state->engine = window.engine;
  state->id = window.id;
  g_object_set_data_full(G_OBJECT(window.view), kStateKey, state,
                         [](gpointer data) { delete static_cast<GateState*>(data); });
  // The gate's check comes before the engine's own handlers.
  g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_navigation_policy), &window);
  g_signal_connect(window.view, "user-message-received", G_CALLBACK(on_user_message), &window);
  g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
  g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
  g_signal_connect(window.view, "load-failed", G_CALLBACK(on_load_failed), &window);
}

void note_own_load(EngineWindow& window, std::string_view url) {
  if (!policy::is_internal_address(url)) return;
  if (GateState* state = state_of(window.view)) state->own_internal_load = std::string(url);
}

bool is_refused_by_gate(std::string_view uri) { return uri.starts_with(protocol::kRefusedAddress); }

}  // namespace shell::gtk
