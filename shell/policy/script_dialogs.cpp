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

}  // namespace shell::policy
