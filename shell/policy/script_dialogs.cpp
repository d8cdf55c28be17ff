/*
 * Settles each dialog by the first rule that matches, and fills in texts only for a script dialog
 * that will be shown.
 */
#include "shell/policy/script_dialogs.h"

namespace shell::policy {

ScriptDialogDecision decide_script_dialog(const ScriptDialogRequest& request, std::string_view product_name) {
  const bool before_unload = request.kind == ScriptDialogKind::kBeforeUnload;
  ScriptDialogDecision decision;
  // Comes before the requester test, so even a home-site document cannot hold up the return. An
  // alert raised meanwhile is still judged by its requester.
  if (before_unload && request.returning_home) {
    decision.outcome = ScriptDialogOutcome::kLeave;
    return decision;
  }
  if (request.requester != Requester::kHome) {
    decision.outcome = before_unload ? ScriptDialogOutcome::kLeave : ScriptDialogOutcome::kAnswerCancelled;
    return decision;
  }
  decision.outcome = ScriptDialogOutcome::kShow;
  decision.title = std::string(product_name);
  if (before_unload) {
    constexpr std::string_view kUnsaved = " Changes you made may not be saved.";
    decision.stay_label = "Stay";
    // Closing changes only the wording; the leading space in kUnsaved separates the two sentences.
    if (request.window_closing) {
      decision.question = "Close " + std::string(product_name) + "?" + std::string(kUnsaved);
      decision.leave_label = "Close";
    } else {
      decision.question = "Leave this page?" + std::string(kUnsaved);
      decision.leave_label = "Leave";
    }
  }
  return decision;
}

PrintOutcome decide_print(const PrintRequest& request) {
  // Comes first, so even the user's own print command is ignored while a dialog is open.
  if (request.dialog_open) return PrintOutcome::kIgnore;
  if (request.source == PrintSource::kUser || request.requester == Requester::kHome) return PrintOutcome::kShow;
  return PrintOutcome::kIgnore;
}

}  // namespace shell::policy
