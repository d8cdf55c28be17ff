// The browser keys on WebKitGTK. A key reaches the window's handler here
// only after the page had it and left it alone: WebKit's view takes every
// key press, hands it to the page, and when the page did not consume it
// (no preventDefault, no editing use) emits it again on the window, where
// GtkWindow's default handler finds nobody for it and the handlers
// connected after it run. So a page that handles F5 itself keeps it.
// (History keys are the exception: see taken_before_page.)

#include "shell/gtk/keys.h"

#include <optional>

#include "shell/gtk/find_bar.h"
#include "shell/platform/glib/gobject_ptr.h"
#include "shell/policy/keys.h"

namespace shell::gtk {
namespace {

using policy::Key;
using policy::KeyAction;

std::optional<Key> table_key(guint keyval) {
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_F5:
      return Key::kF5;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return Key::kLeft;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return Key::kRight;
    case GDK_KEY_f:
      return Key::kLetterF;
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

void print_page(WebKitWebView* view, GtkWindow* parent) {
  glib::GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(view));
  webkit_print_operation_run_dialog(operation.get(), parent);
}

void perform(EngineWindow& w, KeyAction action) {
  WebKitWebView* view = w.view;
  switch (action) {
    case KeyAction::kReload:
      webkit_web_view_reload(view);
      return;
    case KeyAction::kReloadBypassingCache:
      webkit_web_view_reload_bypass_cache(view);
      return;
    case KeyAction::kBack:
      if (webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
      return;
    case KeyAction::kForward:
      if (webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
      return;
    case KeyAction::kFind:
      open_find_bar(w);
      return;
    case KeyAction::kPrint: {
      // The print dialog runs a loop of its own: not inside the key's
      // dispatch. The id finds the window again, or finds it gone.
      struct Job {
        GtkEngine* engine;
        WindowId id;
      };
      g_idle_add_full(
          G_PRIORITY_DEFAULT_IDLE,
          [](gpointer data) -> gboolean {
            const auto* job = static_cast<Job*>(data);
            if (EngineWindow* target = job->engine->find(job->id)) print_page(target->view, GTK_WINDOW(target->window));
            return G_SOURCE_REMOVE;
          },
          new Job{w.engine, w.id}, [](gpointer data) { delete static_cast<Job*>(data); });
      return;
    }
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
// the page even when no script looked at them, so they would never come
// back unhandled: history keys are taken before the page sees them.
bool taken_before_page(KeyAction action) { return action == KeyAction::kBack || action == KeyAction::kForward; }

gboolean on_key_before_page(GtkWidget*, GdkEventKey* event, gpointer data) {
  const auto action = action_of(*event);
  if (!action || !taken_before_page(*action)) return FALSE;
  perform(*static_cast<EngineWindow*>(data), *action);
  return TRUE;
}

gboolean on_unhandled_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  const auto action = action_of(*event);
  if (!action || taken_before_page(*action)) return FALSE;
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

void connect_browser_keys(EngineWindow& w) {
  add_find_bar(w);
  g_signal_connect(w.window, "key-press-event", G_CALLBACK(on_key_before_page), &w);
  g_signal_connect_after(w.window, "key-press-event", G_CALLBACK(on_unhandled_key), &w);
  // Before the view's own handlers, which would hand the press to the page.
  g_signal_connect(w.view, "button-press-event", G_CALLBACK(on_button), &w);
  g_signal_connect(w.view, "button-release-event", G_CALLBACK(on_button), &w);
}

}  // namespace shell::gtk
