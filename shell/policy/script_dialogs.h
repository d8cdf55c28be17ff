#pragma once
// alert(), confirm(), prompt() and the "leave this page?" question.
//
//   kind                      home-site document                 any other document
//   alert, confirm, prompt    kShow, titled with the product     kAnswerCancelled, not shown:
//                             name (never a page address)         nothing, false, null
//   before unload             kShow, titled likewise             kLeave, not shown
//   before unload while the   kLeave: nothing holds the return home
//   shell sends the view home
//
// The "leave?" question shown, by why the page is asked to go:
//
//   the window closing        "Close <product>? Changes you made may not be saved."   "Stay" / "Close"
//   a reload or navigation    "Leave this page? Changes you made may not be saved."   "Stay" / "Leave"
//
// Where an engine cannot say which frame asked, it asks with the address of
// the view's top-level document only when it has kept every other frame from
// reaching it.

#include <string>
#include <string_view>

#include "shell/policy/site.h"

namespace shell::policy {

enum class ScriptDialogKind { kAlert, kConfirm, kPrompt, kBeforeUnload };
enum class ScriptDialogOutcome { kShow, kAnswerCancelled, kLeave };

struct ScriptDialogRequest {
  ScriptDialogKind kind = ScriptDialogKind::kAlert;
  Requester requester = Requester::kOther;
  bool returning_home = false;  // the shell is replacing the page
  bool window_closing = false;  // the page is asked because its window closes
};

struct ScriptDialogDecision {
  ScriptDialogOutcome outcome = ScriptDialogOutcome::kAnswerCancelled;
  std::string title;  // set for kShow
  // Set for a kBeforeUnload shown: the question and its two answers.
  std::string question;
  std::string stay_label;
  std::string leave_label;
};

ScriptDialogDecision decide_script_dialog(const ScriptDialogRequest& request, std::string_view product_name);

// The print dialog, one at a time:
//
//   asked by                          a print dialog already open   outcome
//   the user (Ctrl+P)                  no                           kShow
//   a home-site top-level document     no                           kShow
//   any other document                 —                            kIgnore
//   anyone                             yes                          kIgnore
//
// As for the other dialogs, an engine that cannot say which frame asked
// keeps frames of another origin from asking at all (their print() does
// nothing) and asks with the top-level document's address.
enum class PrintSource { kUser, kPage };
enum class PrintOutcome { kShow, kIgnore };

struct PrintRequest {
  PrintSource source = PrintSource::kPage;
  Requester requester = Requester::kOther;  // for kPage
  bool dialog_open = false;
};

PrintOutcome decide_print(const PrintRequest& request);

}  // namespace shell::policy
