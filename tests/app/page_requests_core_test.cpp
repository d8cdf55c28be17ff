// The core's routing of what pages ask for: each request reaches its policy
// with the application's home rule, answers outlive the run where they
// should, and the shell's own page replaces a site whose certificate failed.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "shell/pages/shell_pages.h"
#include "tests/app/core_fixture.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using shell::policy::PermissionKind;
using shell::policy::PermissionOutcome;
using testing::FakeEngine;

class PageRequestsCoreTest : public testing::CoreFixture {};

TEST_F(PageRequestsCoreTest, DownloadsAreDecidedWithTheApplicationsSite) {
  std::vector<shell::policy::DownloadDecision> decisions;
  run([&](shell::AppCore&, shell::EngineEvents& events) {
    // The four requests differ in the requester alone (home, www, foreign, none), so a different
    // outcome can only come from it.
    for (const char* requester : {"https://velmor.test/files", "https://www.velmor.test/files",
                                  "https://foreign.test/", ""}) {
      // The suggested name carries both a parent path and a leading dot. The saved name is
      // expected to be plain report.csv, with neither left.
      decisions.push_back(events.download_starting(1, {requester, "https://velmor.test/f", "../.report.csv"}));
    }
    events.window_closed(1);
    // Repeats the requester that was accepted first, so the refusal can only come from the window
    // having closed.
    decisions.push_back(events.download_starting(1, {"https://velmor.test/files", "https://velmor.test/f", "a"}));
  });
  using shell::policy::DownloadOutcome;
  // Four decisions from the loop and one after the close. The assertion stops the test before a
  // shorter vector is indexed.
  ASSERT_EQ(decisions.size(), 5u);
  // The www host is the application's rule, not the front end's origin.
  EXPECT_EQ(decisions[0].outcome, DownloadOutcome::kSave);
  EXPECT_EQ(decisions[0].file_name, "report.csv");
  EXPECT_EQ(decisions[1].outcome, DownloadOutcome::kSave);
  EXPECT_EQ(decisions[2].outcome, DownloadOutcome::kCancel);
  // A request that names no requester is treated like a foreign one, not like home.
  EXPECT_EQ(decisions[3].outcome, DownloadOutcome::kCancel);
  // Nothing for a window that is gone.
  EXPECT_EQ(decisions[4].outcome, DownloadOutcome::kCancel);
}

TEST_F(PageRequestsCoreTest, TheHomeSitesAnswersAreRememberedInTheProfileAndForItAlone) {
  std::vector<shell::PermissionDecision> first;
  shell::policy::AnsweredOrigins before_answer;
  run([&](shell::AppCore&, shell::EngineEvents& events) {
    // Read before any answer is given, to show that the profile starts with nothing allowed or
    // denied.
    before_answer = events.answered_origins(PermissionKind::kNotifications);
    first.push_back(events.permission_requested(1, PermissionKind::kNotifications, "https://velmor.test/"));
    // An answer carries only the window, the kind and the choice, with no address. Whose answer it
    // is has to come from what the core already knows about the window.
    events.permission_answered(1, PermissionKind::kNotifications, true);
    // Refused without having been requested in this run. The second run still expects the refusal
    // to be there, so the answer itself is what gets stored.
    events.permission_answered(1, PermissionKind::kCamera, false);
    first.push_back(events.permission_requested(1, PermissionKind::kNotifications, "https://velmor.test/"));
    // Asked after home was allowed, so it shows that the answer does not spread. The foreign site
    // is refused outright and not even prompted for.
    first.push_back(events.permission_requested(1, PermissionKind::kNotifications, "https://foreign.test/"));
    events.window_closed(1);
  });
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(before_answer.allowed.empty());
  EXPECT_TRUE(before_answer.denied.empty());
  EXPECT_EQ(first[0].outcome, PermissionOutcome::kAsk);
  // The prompt names the bare host, without the scheme or the trailing slash of the requesting
  // address.
  EXPECT_EQ(first[0].prompt, "velmor.test wants to show notifications");
  EXPECT_EQ(first[1].outcome, PermissionOutcome::kAllow);
  EXPECT_EQ(first[2].outcome, PermissionOutcome::kDeny);

  // A new run over the same profile: no prompt for what was answered.
  std::vector<shell::PermissionDecision> second;
  shell::policy::AnsweredOrigins notifications, camera;
  run([&](shell::AppCore&, shell::EngineEvents& events) {
    // What the engine hands its pages at start, before any of them asks.
    notifications = events.answered_origins(PermissionKind::kNotifications);
    camera = events.answered_origins(PermissionKind::kCamera);
    // The www host never asked in the first run. Being allowed here means one answer covers both
    // home hosts.
    second.push_back(events.permission_requested(1, PermissionKind::kNotifications, "https://www.velmor.test/"));
    second.push_back(events.permission_requested(1, PermissionKind::kCamera, "https://velmor.test/"));
    // Nothing was answered for this kind, so it must still prompt: answers are kept per kind, not
    // per site as a whole.
    second.push_back(events.permission_requested(1, PermissionKind::kGeolocation, "https://velmor.test/"));
    events.window_closed(1);
  });
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0].outcome, PermissionOutcome::kAllow);
  EXPECT_EQ(second[1].outcome, PermissionOutcome::kDeny);
  EXPECT_EQ(second[2].outcome, PermissionOutcome::kAsk);
  // One answer expands to both home origins. The vectors are compared in order, so the bare host
  // must come first, and these are origins without the trailing slash that the request addresses
  // have.
  const std::vector<std::string> home{"https://velmor.test", "https://www.velmor.test"};
  EXPECT_EQ(notifications.allowed, home);
  EXPECT_TRUE(notifications.denied.empty());
  EXPECT_TRUE(camera.allowed.empty());
  EXPECT_EQ(camera.denied, home);
}

TEST_F(PageRequestsCoreTest, ACertificateFailureShowsTheShellsPageAfterTheEvent) {
  std::size_t loads_inside_event = 0;
  run([&](shell::AppCore&, shell::EngineEvents& events) {
    events.certificate_failed(1, "https://velmor.test/");
    // Counted inside the same step, before the loop can run anything the core posted. A page
    // loaded directly from the event handler would make this 2.
    loads_inside_event = engine_.windows.at(1).loads.size();
  });
  const std::string page = "shell://localhost" + std::string(shell::pages::kCertificateErrorPath);
  EXPECT_EQ(loads_inside_event, 1u);  // only the first load, home
  EXPECT_EQ(engine_.windows.at(1).loads, (std::vector<std::string>{"https://velmor.test/", page}));
  // Asked of the core after the run has ended. The fake engine only records addresses, so the
  // page's content has to be fetched here to be checked.
  const auto resource = core_->internal_resource(shell::pages::kCertificateErrorPath);
  ASSERT_TRUE(resource.has_value());
  const std::string html(resource->content.begin(), resource->content.end());
  EXPECT_NE(html.find("could not prove who it is"), std::string::npos);
  EXPECT_NE(html.find("href=\"https://velmor.test/\""), std::string::npos);
  // The page has to work without script, so the way back to the site is the plain link checked
  // above.
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST_F(PageRequestsCoreTest, DialogsAreTitledWithTheProductAndNothingHoldsTheReturnHome) {
  std::vector<shell::policy::ScriptDialogDecision> decisions;
  run([&](shell::AppCore&, shell::EngineEvents& events) {
    using shell::policy::ScriptDialogKind;
    // Puts the home page in the view, so the next two dialogs arrive while no return home is under
    // way.
    events.page_load(1, "https://velmor.test/", shell::PageLoadPhase::kStarted);
    decisions.push_back(events.script_dialog(1, ScriptDialogKind::kPrompt, "https://velmor.test/"));
    decisions.push_back(events.script_dialog(1, ScriptDialogKind::kBeforeUnload, "https://velmor.test/"));
    // A foreign page in the view is sent home by the guard…
    events.page_load(1, "https://foreign.test/", shell::PageLoadPhase::kFinished);
    // …and the leaving page's question does not hold that up.
    decisions.push_back(events.script_dialog(1, ScriptDialogKind::kBeforeUnload, "https://velmor.test/"));
    // The home page starting ends the return. The question below is identical to the one before
    // it, yet is shown again, so the difference comes from the window's state and not from the
    // request.
    events.page_load(1, "https://velmor.test/", shell::PageLoadPhase::kStarted);
    decisions.push_back(events.script_dialog(1, ScriptDialogKind::kBeforeUnload, "https://velmor.test/"));
  });
  using shell::policy::ScriptDialogOutcome;
  // The same leave question is asked three times: shown at home (1), passed over while the guard
  // is sending the view home (2), and shown again once home has started (3).
  ASSERT_EQ(decisions.size(), 4u);
  EXPECT_EQ(decisions[0].outcome, ScriptDialogOutcome::kShow);
  EXPECT_EQ(decisions[0].title, "Velmor");
  EXPECT_EQ(decisions[1].outcome, ScriptDialogOutcome::kShow);
  EXPECT_EQ(decisions[2].outcome, ScriptDialogOutcome::kLeave);
  EXPECT_EQ(decisions[3].outcome, ScriptDialogOutcome::kShow);
}

}  // namespace
}  // namespace velmor
