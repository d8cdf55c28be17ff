/*
 * Tables for two decisions: what becomes of a page's alert, confirm, prompt or leave question, and
 * whether a print request opens a dialog. A script dialog is decided from its kind, who asks, and
 * whether the window is returning home or closing. A leave question that is not shown resolves to
 * leaving, so the page cannot hold the window, while the other kinds from a foreign page are
 * answered as cancelled. Printing depends on who started it, whose document it is and whether a
 * dialog is already open.
 */
#include "shell/policy/script_dialogs.h"

#include <gtest/gtest.h>

namespace shell::policy {
namespace {

using K = ScriptDialogKind;
using O = ScriptDialogOutcome;

struct DialogCase {
  K kind;
  Requester requester;
  // Changes the answer for the home site's kBeforeUnload: false gives kShow, true gives kLeave. A
  // foreign page's kBeforeUnload gives kLeave either way.
  bool returning_home;
  O outcome;
  // The product name where the dialog is shown, empty where nothing is.
  const char* title;
};

class ScriptDialogTable : public ::testing::TestWithParam<DialogCase> {};

TEST_P(ScriptDialogTable, KindTimesRequester) {
  const auto& c = GetParam();
  // The last member is window_closing, held at false here; LeaveQuestion below varies it.
  const auto decision = decide_script_dialog({c.kind, c.requester, c.returning_home, false}, "Velmor");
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

TEST(LeaveQuestion, SaysWhyThePageIsAskedAndNamesTheProductWhenTheWindowCloses) {
  struct Case {
    bool window_closing;
    const char* question;
    const char* leave_label;
  };
  const Case cases[] = {
      {true, "Close Nimbus? Changes you made may not be saved.", "Close"},
      {false, "Leave this page? Changes you made may not be saved.", "Leave"},
  };
  for (const Case& c : cases) {
    // The two flags are neighbours of the same type and easy to swap by position, so they are
    // named. Designated initialisers must follow the order of declaration.
    const auto decision = decide_script_dialog(
        {.kind = K::kBeforeUnload, .requester = Requester::kHome, .returning_home = false,
         .window_closing = c.window_closing},
        "Nimbus");
    EXPECT_EQ(decision.outcome, O::kShow);
    EXPECT_EQ(decision.question, c.question);
    // The same in both cases. Only the question and the leaving button change with the reason for
    // asking.
    EXPECT_EQ(decision.stay_label, "Stay");
    EXPECT_EQ(decision.leave_label, c.leave_label);
  }
  // The other dialogs carry the page's own message: no question of ours.
  const auto confirm = decide_script_dialog(
      {.kind = K::kConfirm, .requester = Requester::kHome, .returning_home = false, .window_closing = true}, "Nimbus");
  // window_closing is true in this request, so the empty question comes from the dialog's kind and
  // not from the window staying open.
  EXPECT_EQ(confirm.question, "");
  // A closing window's page that is not the home site's is not asked.
  EXPECT_EQ(decide_script_dialog({.kind = K::kBeforeUnload,
                                  .requester = Requester::kOther,
                                  .returning_home = false,
                                  .window_closing = true},
                                 "Nimbus")
                .outcome,
            O::kLeave);
}

}  // namespace
// An open dialog overrides everything else: even the user's own request is ignored then. Without
// one, the user may print any document, but a page only a home one. A foreign document thus gives
// kShow for kUser and kIgnore for kPage.
TEST(PrintTable, TheUserOrAHomeDocumentGetsOneDialogAtATime) {
  struct Case {
    PrintSource source;
    Requester requester;
    bool dialog_open;
    PrintOutcome outcome;
  };
  const Case cases[] = {
      {PrintSource::kUser, Requester::kOther, false, PrintOutcome::kShow},
      {PrintSource::kUser, Requester::kHome, false, PrintOutcome::kShow},
      {PrintSource::kPage, Requester::kHome, false, PrintOutcome::kShow},
      {PrintSource::kPage, Requester::kOther, false, PrintOutcome::kIgnore},
      {PrintSource::kUser, Requester::kOther, true, PrintOutcome::kIgnore},
      {PrintSource::kPage, Requester::kHome, true, PrintOutcome::kIgnore},
  };
  for (const Case& c : cases) {
    // The message spells out the row, since all rows share this line. The comparisons turn the
    // enum values into plain 0 or 1 for the stream.
    EXPECT_EQ(decide_print({c.source, c.requester, c.dialog_open}), c.outcome)
        << "user=" << (c.source == PrintSource::kUser) << " home=" << (c.requester == Requester::kHome)
        << " open=" << c.dialog_open;
  }
}

}  // namespace shell::policy
