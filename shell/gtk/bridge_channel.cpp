// The page-to-native bridge's channel on WebKitGTK: a script message handler
// with replies, the document-start scripts and scripts run in the page.

#include "shell/gtk/bridge_channel.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "shell/platform/glib/gobject_ptr.h"
#include "shell/policy/bridge_sender.h"

namespace shell::gtk {
namespace {

using glib::GCharPtr;
using glib::GErrorPtr;
using glib::GObjectPtr;

constexpr const char* kBridgeHandlerName = "velmor";
// Calls that get no answer keep their reply open, so that the page's
// promise stays pending; bounded, the oldest is released first.
constexpr std::size_t kMaxUnansweredReplies = 256;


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

}  // namespace

Result<void> connect_bridge_channel(EngineWindow& w) {
  g_signal_connect(w.content.get(), "script-message-with-reply-received::velmor", G_CALLBACK(on_bridge_message), &w);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(w.content.get(), kBridgeHandlerName,
                                                                              nullptr)) {
    return Error{"cannot register the bridge's message handler"};
  }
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

}  // namespace shell::gtk
