// Script dialogs on WebKitGTK. WebKit's script-dialog signal names no frame,
// so frames that are not of the top document's origin are kept from
// reaching it: a document-start script in every such frame answers alert,
// confirm and prompt itself (nothing, false, null), and refuses the
// permission requests that would otherwise reach permission-request with no
// frame named, print(), and moving the window through its history (back, forward,
// go). What then reaches the signal is the top-level document's
// (or a frame of its own origin), and is decided with its address. Dialogs
// the core lets through are our own, titled with the product's name.

#include <string>

#include "shell/gtk/closing.h"
#include "shell/gtk/window_bars.h"

namespace shell::gtk {
namespace {

// Frames of another origin than every ancestor's (location.ancestorOrigins),
// and frames of an opaque origin. Properties are replaced, not merely
// assigned, and cannot be put back.
constexpr const char* kQuietFramesScript = R"JS((() => {
  if (window.top === window) return;
  const own = location.origin;
  const ancestors = Array.from(location.ancestorOrigins || []);
  if (own !== 'null' && ancestors.length > 0 && ancestors.every((origin) => origin === own)) return;
  const fix = (target, name, value) => {
    try {
      Object.defineProperty(target, name, {value, writable: false, configurable: false});
    } catch (e) {}
  };
  const refused = () => Promise.reject(new DOMException('Not allowed', 'NotAllowedError'));
  for (const target of [window, Object.getPrototypeOf(window)]) {
    fix(target, 'alert', function alert() {});
    fix(target, 'confirm', function confirm() { return false; });
    fix(target, 'prompt', function prompt() { return null; });
    fix(target, 'print', function print() {});
  }
  // Nor do they move the window through its history.
  if (window.History) {
    fix(History.prototype, 'back', function back() {});
    fix(History.prototype, 'forward', function forward() {});
    fix(History.prototype, 'go', function go() {});
  }
  if (window.Notification) {
    fix(Notification, 'requestPermission', function requestPermission(callback) {
      if (typeof callback === 'function') callback('denied');
      return Promise.resolve('denied');
    });
  }
  if (window.Geolocation) {
    const denied = function (success, failure) {
      if (typeof failure === 'function') failure({code: 1, message: 'User denied Geolocation', PERMISSION_DENIED: 1});
      return 0;
    };
    fix(Geolocation.prototype, 'getCurrentPosition', denied);
    fix(Geolocation.prototype, 'watchPosition', denied);
  }
  if (window.MediaDevices) fix(MediaDevices.prototype, 'getUserMedia', refused);
  if (window.Clipboard) {
    fix(Clipboard.prototype, 'read', refused);
    fix(Clipboard.prototype, 'readText', refused);
  }
})();)JS";

policy::ScriptDialogKind kind_of(WebKitScriptDialog* dialog) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: return policy::ScriptDialogKind::kConfirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: return policy::ScriptDialogKind::kPrompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: return policy::ScriptDialogKind::kBeforeUnload;
    case WEBKIT_SCRIPT_DIALOG_ALERT: break;
  }
  return policy::ScriptDialogKind::kAlert;
}

// A dialog on show. WebKit waits for webkit_script_dialog_close(), so the
// question is asked without a nested loop: the window may close meanwhile
// (a second close request, the session ending), and the page's answer is
// then "no".
struct OpenDialog {
  WebKitScriptDialog* dialog;  // one reference, released with this record
  policy::ScriptDialogKind kind;
  GtkEngine* engine;
  WindowId window;
  GtkWidget* entry = nullptr;
  bool answered = false;

  ~OpenDialog() { webkit_script_dialog_unref(dialog); }
};

void answer_dialog(OpenDialog& open, bool accepted) {
  if (open.answered) return;
  open.answered = true;
  if (open.kind == policy::ScriptDialogKind::kConfirm || open.kind == policy::ScriptDialogKind::kBeforeUnload) {
    webkit_script_dialog_confirm_set_confirmed(open.dialog, accepted ? TRUE : FALSE);
  } else if (open.kind == policy::ScriptDialogKind::kPrompt && accepted && open.entry != nullptr) {
    webkit_script_dialog_prompt_set_text(open.dialog, gtk_entry_get_text(GTK_ENTRY(open.entry)));
  }
  webkit_script_dialog_close(open.dialog);
  // "Leave" is the view's close; "stay" has no signal of its own.
  if (open.kind == policy::ScriptDialogKind::kBeforeUnload && !accepted) page_stayed(*open.engine, open.window);
}

// Wide enough for the title bar's text and a line of the message.
constexpr int kMinimumDialogWidth = 360;

void show_dialog(EngineWindow& w, WebKitScriptDialog* dialog, policy::ScriptDialogKind kind,
                 const policy::ScriptDialogDecision& decision) {
  const bool question = kind != policy::ScriptDialogKind::kAlert;
  const bool before_unload = kind == policy::ScriptDialogKind::kBeforeUnload;
  const char* message = before_unload ? decision.question.c_str() : webkit_script_dialog_get_message(dialog);
  // No dialog holds a grab: GTK drops a window's close request while
  // another window of its group holds one, and a page showing dialogs in a
  // loop would then keep its window from ever closing. The window's close
  // reaches the core, whose second request within seconds closes it (and
  // this dialog with it).
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(w.window), GTK_DIALOG_DESTROY_WITH_PARENT,
                                          question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
                                          message != nullptr ? message : "");
  gtk_window_set_title(GTK_WINDOW(box), decision.title.c_str());
  gtk_widget_set_size_request(box, kMinimumDialogWidth, -1);
  if (question) gtk_dialog_add_button(GTK_DIALOG(box), before_unload ? decision.stay_label.c_str() : "Cancel",
                                      GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), before_unload ? decision.leave_label.c_str() : "OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  if (before_unload) {
    g_log("velmor", G_LOG_LEVEL_DEBUG, "leave question: %s [%s|%s]", decision.question.c_str(),
          decision.stay_label.c_str(), decision.leave_label.c_str());
  }
  auto* open = new OpenDialog{webkit_script_dialog_ref(dialog), kind, w.engine, w.id};
  if (kind == policy::ScriptDialogKind::kPrompt) {
    open->entry = gtk_entry_new();
    const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
    gtk_entry_set_text(GTK_ENTRY(open->entry), initial != nullptr ? initial : "");
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), open->entry);
    gtk_widget_show(open->entry);
  }
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
                     answer_dialog(*static_cast<OpenDialog*>(data), response == GTK_RESPONSE_OK);
                     gtk_widget_destroy(GTK_WIDGET(self));
                   }),
                   open);
  // Gone without an answer (its window closed): the page hears "no".
  g_signal_connect_data(box, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                          answer_dialog(*static_cast<OpenDialog*>(data), false);
                        }),
                        open, [](gpointer data, GClosure*) { delete static_cast<OpenDialog*>(data); },
                        static_cast<GConnectFlags>(0));
  gtk_widget_show(box);
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  const policy::ScriptDialogKind kind = kind_of(dialog);
  const char* top = webkit_web_view_get_uri(view);
  const policy::ScriptDialogDecision decision = w->engine->events().script_dialog(w->id, kind, top != nullptr ? top : "");
  switch (decision.outcome) {
    case policy::ScriptDialogOutcome::kShow:
      show_dialog(*w, dialog, kind, decision);
      break;
    case policy::ScriptDialogOutcome::kLeave:
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    case policy::ScriptDialogOutcome::kAnswerCancelled:
      // alert: nothing; confirm: false; prompt: null (no text set).
      if (kind == policy::ScriptDialogKind::kConfirm) webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
  }
  return TRUE;
}

}  // namespace

void connect_script_dialogs(EngineWindow& w) {
  WebKitUserScript* script = webkit_user_script_new(kQuietFramesScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(w.content.get(), script);
  webkit_user_script_unref(script);
  g_signal_connect(w.view, "script-dialog", G_CALLBACK(on_script_dialog), &w);
}

}  // namespace shell::gtk
