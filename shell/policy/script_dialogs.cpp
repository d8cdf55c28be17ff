#include "shell/policy/script_dialogs.h"

namespace shell::policy {

ScriptDialogDecision decide_script_dialog(const ScriptDialogRequest& request, std::string_view product_name) {
  const bool before_unload = request.kind == ScriptDialogKind::kBeforeUnload;
  if (before_unload && request.returning_home) return {ScriptDialogOutcome::kLeave, {}};
  if (request.requester != Requester::kHome) {
    return {before_unload ? ScriptDialogOutcome::kLeave : ScriptDialogOutcome::kAnswerCancelled, {}};
  }
  return {ScriptDialogOutcome::kShow, std::string(product_name)};
}

PrintOutcome decide_print(const PrintRequest& request) {
  if (request.dialog_open) return PrintOutcome::kIgnore;
  if (request.source == PrintSource::kUser || request.requester == Requester::kHome) return PrintOutcome::kShow;
  return PrintOutcome::kIgnore;
}

}  // namespace shell::policy
