#include "shell/gtk/request_gate.h"

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "shell/app/internal_scheme.h"
#include "shell/gtk/request_gate_protocol.h"
#include "shell/policy/frame_navigation.h"
#include "shell/platform/glib/gobject_ptr.h"
#include "shell/platform/user_folders.h"

namespace shell::gtk {
namespace {

namespace protocol = request_gate;
using glib::GObjectPtr;

constexpr const char* kStateKey = "velmor-request-gate";
// From a window's first navigation; the module answers as its page is made.
constexpr guint kHelloTimeoutSeconds = 15;
// Navigations to other schemes whose refusal is still to come.
constexpr std::size_t kMaxAwaitedRefusals = 16;

bool has_scheme(std::string_view uri, std::string_view scheme) {
  return uri.size() > scheme.size() && uri.substr(0, scheme.size()) == scheme && uri[scheme.size()] == ':';
}

// Schemes a web process loads itself (it may still refuse them).
bool engine_loads_scheme(std::string_view uri) {
  for (std::string_view scheme : {"http", "https", "about", "data", "blob", "javascript"}) {
    if (has_scheme(uri, scheme)) return true;
  }
  return has_scheme(uri, kInternalScheme);
}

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
  if (has_scheme(uri, kInternalScheme)) {
    if (uri != state.own_internal_load) return false;
    state.own_internal_load.clear();
    return true;
  }
  if (!engine_loads_scheme(uri)) {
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
  if (!engine_loads_scheme(url)) {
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
  // Already refused: the decision can only add a hand-over.
  (void)state.engine->events().navigation_starting(state.id, start);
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

}  // namespace

Result<void> prepare_request_gate(WebKitWebContext* context) {
  const RequestGateModule module = request_gate_module();
  const std::string file = platform::join_path(module.folder, protocol::kModuleFileName);
  if (!g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) {
    return Error{"the engine's web-process module is missing: " + file};
  }
  webkit_web_context_set_web_extensions_directory(context, module.folder.c_str());
  // The sandbox shows a web process only the system's folders otherwise.
  webkit_web_context_add_path_to_sandbox(context, module.folder.c_str(), TRUE);
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new(protocol::kInitializationFormat, module.identity.c_str()));
  return {};
}

void connect_request_gate(EngineWindow& window) {
  auto* state = new GateState;
  state->engine = window.engine;
  state->id = window.id;
  g_object_set_data_full(G_OBJECT(window.view), kStateKey, state,
                         [](gpointer data) { delete static_cast<GateState*>(data); });
  g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_navigation_policy), &window);
  g_signal_connect(window.view, "user-message-received", G_CALLBACK(on_user_message), &window);
}

void note_own_load(EngineWindow& window, std::string_view url) {
  if (!has_scheme(url, kInternalScheme)) return;
  if (GateState* state = state_of(window.view)) state->own_internal_load = std::string(url);
}

bool is_refused_by_gate(std::string_view uri) { return uri.starts_with(protocol::kRefusedAddress); }

}  // namespace shell::gtk
