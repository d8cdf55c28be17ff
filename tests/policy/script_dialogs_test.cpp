#include "shell/policy/script_dialogs.h"

#include <gtest/gtest.h>

namespace shell::policy {
namespace {

using K = ScriptDialogKind;
using O = ScriptDialogOutcome;

struct DialogCase {
  K kind;
  Requester requester;
  bool returning_home;
  O outcome;
  const char* title;
};

class ScriptDialogTable : public ::testing::TestWithParam<DialogCase> {};

TEST_P(ScriptDialogTable, KindTimesRequester) {
  const auto& c = GetParam();
  const auto decision = decide_script_dialog({c.kind, c.requester, c.returning_home}, "Velmor");
  EXPECT_EQ(decision.outcome, c.outcome);
  EXPECT_EQ(decision.title, c.title);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ScriptDialogTable,
    ::testing::Values(DialogCase{K::kAlert, Requester::kHome, false, O::kShow, "Velmor"},
                      DialogCase{K::kConfirm, Requester::kHome, false, O::kShow, "Velmor"},
                      DialogCase{K::kPrompt, Requester::kHome, false, O::kShow, "Velmor"},
                      DialogCase{K::kBeforeUnload, Requester::kHome, false, O::kShow, "Velmor"},
                      DialogCase{K::kBeforeUnload, Requester::kHome, true, O::kLeave, ""},
                      DialogCase{K::kAlert, Requester::kOther, false, O::kAnswerCancelled, ""},
                      DialogCase{K::kConfirm, Requester::kOther, false, O::kAnswerCancelled, ""},
                      DialogCase{K::kPrompt, Requester::kOther, false, O::kAnswerCancelled, ""},
                      DialogCase{K::kBeforeUnload, Requester::kOther, false, O::kLeave, ""},
                      DialogCase{K::kBeforeUnload, Requester::kOther, true, O::kLeave, ""}));

}  // namespace
}  // namespace shell::policy
