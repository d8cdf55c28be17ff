// The browser keys on WebKitGTK. A key reaches the window's handler here
// only after the page had it and left it alone: WebKit's view takes every
// key press, hands it to the page, and when the page did not consume it
// (no preventDefault, no editing use) emits it again on the window, where
// GtkWindow's default handler finds nobody for it and the handlers
// connected after it run. So a page that handles F5 itself keeps it.
// (History keys are the exception: see kHistoryKeyScript.)

#include "shell/gtk/keys.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/find_bar.h"
#include "shell/gtk/window_bars.h"
#include "shell/platform/glib/gobject_ptr.h"
#include "shell/policy/keys.h"

namespace shell::gtk {
namespace {

using policy::Key;
using policy::KeyAction;

std::optional<Key> table_key(guint keyval) {
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_F3:
      return Key::kF3;
    case GDK_KEY_F5:
      return Key::kF5;
    case GDK_KEY_F6:
      return Key::kF6;
    case GDK_KEY_F11:
      return Key::kF11;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return Key::kLeft;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return Key::kRight;
    case GDK_KEY_f:
      return Key::kLetterF;
    case GDK_KEY_g:
      return Key::kLetterG;
    case GDK_KEY_p:
      return Key::kLetterP;
    case GDK_KEY_r:
      return Key::kLetterR;
    case GDK_KEY_y:
      return Key::kLetterY;
    case GDK_KEY_z:
      return Key::kLetterZ;
    case GDK_KEY_Back:
      return Key::kBrowserBack;
    case GDK_KEY_Forward:
      return Key::kBrowserForward;
    case GDK_KEY_Refresh:
    case GDK_KEY_Reload:
      return Key::kBrowserRefresh;
    case GDK_KEY_Search:
      return Key::kBrowserSearch;
    default:
      return std::nullopt;
  }
}

policy::Modifiers modifiers_of(guint state) {
  return {.control = (state & GDK_CONTROL_MASK) != 0,
          .shift = (state & GDK_SHIFT_MASK) != 0,
          .alt = (state & GDK_MOD1_MASK) != 0,
          // Not META: GDK adds it to Alt's Mod1 on X11.
          .super = (state & (GDK_SUPER_MASK | GDK_HYPER_MASK)) != 0};
}

// Shows the print dialog for window `id` if the core agrees; `requester`
// is the page that asked (empty for the user's key). Not inside another
// event: the dialog runs a loop of its own, and the id finds the window
// again, or finds it gone.
void print_later(GtkEngine& engine, WindowId id, policy::PrintSource source, std::string requester) {
  struct Job {
    GtkEngine* engine;
    WindowId id;
    policy::PrintSource source;
    std::string requester;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        const auto* job = static_cast<Job*>(data);
        GtkEngine& owner = *job->engine;
        EngineWindow* target = owner.find(job->id);
        if (target == nullptr) return G_SOURCE_REMOVE;
        if (owner.events().print_requested(job->id, job->source, job->requester, owner.print_dialog_open) !=
            policy::PrintOutcome::kShow) {
          return G_SOURCE_REMOVE;
        }
        glib::GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(target->view));
        owner.print_dialog_open = true;
        webkit_print_operation_run_dialog(operation.get(), GTK_WINDOW(target->window));
        owner.print_dialog_open = false;
        return G_SOURCE_REMOVE;
      },
      new Job{&engine, id, source, std::move(requester)}, [](gpointer data) { delete static_cast<Job*>(data); });
}

// window.print(): frames of another origin cannot call it (script_dialogs.cpp
// quiets it there), so the top-level document asked. WebKit's own dialog
// never shows.
gboolean on_print(WebKitWebView* view, WebKitPrintOperation*, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  print_later(*w->engine, w->id, policy::PrintSource::kPage, uri != nullptr ? uri : "");
  return TRUE;
}

void perform(EngineWindow& w, KeyAction action) {
  WebKitWebView* view = w.view;
  switch (action) {
    case KeyAction::kReload:
      if (!w.engine->events().reload_requested(w.id)) webkit_web_view_reload(view);
      return;
    case KeyAction::kReloadBypassingCache:
      if (!w.engine->events().reload_requested(w.id)) webkit_web_view_reload_bypass_cache(view);
      return;
    case KeyAction::kToggleFullscreen: {
      // The window's state decides, whoever made it fullscreen (F11 or the
      // page's element fullscreen, which WebKit does on the same window).
      GdkWindow* native = gtk_widget_get_window(w.window);
      const bool fullscreen =
          native != nullptr && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
      if (fullscreen) {
        gtk_window_unfullscreen(GTK_WINDOW(w.window));
      } else {
        gtk_window_fullscreen(GTK_WINDOW(w.window));
      }
      return;
    }
    case KeyAction::kBack:
      if (webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
      return;
    case KeyAction::kForward:
      if (webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
      return;
    case KeyAction::kFind:
      open_find_bar(w);
      return;
    case KeyAction::kFindNext:
    case KeyAction::kFindPrevious:
      find_next(w, action == KeyAction::kFindPrevious);
      return;
    case KeyAction::kNextPane:
    case KeyAction::kPreviousPane:
      focus_next_pane(w, action == KeyAction::kPreviousPane);
      return;
    case KeyAction::kPrint:
      print_later(*w.engine, w.id, policy::PrintSource::kUser, {});
      return;
    // Undo and redo act on the page's own editing history; WebKitGTK binds
    // no key to them.
    case KeyAction::kUndo:
      if (gtk_widget_has_focus(GTK_WIDGET(view)))
        webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO);
      return;
    case KeyAction::kRedo:
      if (gtk_widget_has_focus(GTK_WIDGET(view)))
        webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO);
      return;
  }
}

std::optional<KeyAction> action_of(const GdkEventKey& event) {
  auto key = table_key(event.keyval);
  if (!key) {
    // With a non-Latin layout active, Ctrl+R is still the key where R is in
    // the first layout, as in browsers.
    guint first_layout_keyval = 0;
    if (gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_display_get_default()),
                                            event.hardware_keycode, static_cast<GdkModifierType>(event.state), 0,
                                            &first_layout_keyval, nullptr, nullptr, nullptr)) {
      key = table_key(first_layout_keyval);
    }
  }
  if (!key) return std::nullopt;
  return policy::key_action({*key, modifiers_of(event.state)});
}

// WebKitGTK (measured with 2.50) reports Alt+Left and Alt+Right as used by
// the page even when no script looked at them, so they never come back
// unhandled. The page has them first; a script in an isolated world of every
// frame (out of the page's reach) tells, once the page's handlers have run,
// whether it kept the key and whether an editable element had the focus.
bool is_history(KeyAction action) { return action == KeyAction::kBack || action == KeyAction::kForward; }

constexpr const char* kHistoryKeyWorld = "velmor-keys";
constexpr const char* kHistoryKeyHandler = "velmorHistoryKey";
constexpr const char* kHistoryKeyScript = R"js((function () {
  'use strict';
  var handler = webkit.messageHandlers.velmorHistoryKey;
  var TEXT_INPUTS = ['text', 'search', 'url', 'tel', 'email', 'password', 'number', 'date', 'time',
                     'datetime-local', 'month', 'week'];
  function editable() {
    var element = document.activeElement;
    while (element && element.shadowRoot && element.shadowRoot.activeElement) {
      element = element.shadowRoot.activeElement;
    }
    if (!element) return false;
    if (element.isContentEditable) return true;
    var name = element.localName;
    if (name === 'textarea' || name === 'select') return true;
    return name === 'input' && TEXT_INPUTS.indexOf(String(element.type).toLowerCase()) >= 0;
  }
  addEventListener('keydown', function (event) {
    if (!event.isTrusted || (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') || !event.altKey) return;
    var focusedEditable = editable();
    // After every handler of the page has had the event.
    setTimeout(function () {
      handler.postMessage([event.key === 'ArrowLeft' ? 'left' : 'right', event.ctrlKey, event.shiftKey,
                           event.metaKey, event.defaultPrevented, focusedEditable].join(' '));
    }, 0);
  }, true);
})();)js";

// The window the key went to: of the windows sharing the channel's pages,
// the one that has the keyboard.
EngineWindow* focused_window_of_channel(GtkEngine& engine, WindowId channel) {
  for (const auto& [id, window] : engine.windows()) {
    if (window->channel == channel && window->view != nullptr && gtk_window_is_active(GTK_WINDOW(window->window))) {
      return window.get();
    }
  }
  return nullptr;
}

void on_history_key(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  glib::GCharPtr text(jsc_value_to_string(value));
  const std::string_view message(text.get());
  // "left|right ctrl shift meta prevented editable", each flag "true" or "false".
  std::vector<std::string_view> fields;
  for (std::size_t start = 0; start <= message.size();) {
    const std::size_t end = std::min(message.find(' ', start), message.size());
    fields.push_back(message.substr(start, end - start));
    start = end + 1;
  }
  if (fields.size() != 6 || (fields[0] != "left" && fields[0] != "right")) return;
  const auto flag = [&](std::size_t i) { return fields[i] == "true"; };
  const policy::KeyPress press{fields[0] == "left" ? Key::kLeft : Key::kRight,
                               {.control = flag(1), .shift = flag(2), .alt = true, .super = flag(3)}};
  const auto action = policy::key_action(press);
  if (!action || !is_history(*action)) return;
  if (policy::page_keeps_key(*action, {.editable_focused = flag(5), .default_prevented = flag(4)})) return;
  if (EngineWindow* target = focused_window_of_channel(*w->engine, w->channel)) perform(*target, *action);
}

gboolean on_unhandled_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  const auto action = action_of(*event);
  if (!action || is_history(*action)) return FALSE;
  perform(*static_cast<EngineWindow*>(data), *action);
  return TRUE;
}

// The back and forward buttons never reach the page: no press, no click,
// so no link under the pointer is followed.
gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  const auto action = policy::mouse_button_action(event->button);
  if (!action) return FALSE;
  if (event->type == GDK_BUTTON_PRESS) perform(*w, *action);
  return TRUE;
}

}  // namespace

Result<void> follow_history_keys(EngineWindow& w) {
  WebKitUserContentManager* content = w.content.get();
  g_signal_connect(content, "script-message-received::velmorHistoryKey", G_CALLBACK(on_history_key), &w);
  if (!webkit_user_content_manager_register_script_message_handler_in_world(content, kHistoryKeyHandler,
                                                                           kHistoryKeyWorld)) {
    return Error{"cannot register the history keys' handler"};
  }
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kHistoryKeyScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kHistoryKeyWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  return {};
}

void connect_browser_keys(EngineWindow& w) {
  add_find_bar(w);
  g_signal_connect_after(w.window, "key-press-event", G_CALLBACK(on_unhandled_key), &w);
  // Before the view's own handlers, which would hand the press to the page.
  g_signal_connect(w.view, "button-press-event", G_CALLBACK(on_button), &w);
  g_signal_connect(w.view, "print", G_CALLBACK(on_print), &w);
  g_signal_connect(w.view, "button-release-event", G_CALLBACK(on_button), &w);
}

}  // namespace shell::gtk
