// The Windows engine's recovery against the stand-in WebView2: each kind of
// failed process, the view made again after the browser process is gone,
// and delayed tasks on the loop.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "shell/platform/user_folders.h"
#include "shell/platform/win/text.h"
#include "shell/webview2/recovery.h"
#include "shell/webview2/webview2_engine.h"
#include "silent_events.h"
#include "test_support.h"

namespace velmor::wine_test {
namespace {

using namespace std::chrono_literals;

class RecoveryEvents final : public SilentEvents {
 public:
  std::vector<shell::WindowId> processes_gone;
  std::vector<std::string> failures;
  std::vector<std::string> pages;
  std::vector<std::pair<std::string, shell::policy::LoadFailureKind>> failed;
  std::vector<int> http_statuses;

  void page_load(shell::WindowId, std::string_view source, shell::PageLoadPhase) override {
    pages.emplace_back(source);
  }
  void window_failed(shell::WindowId, const shell::Error& error) override { failures.push_back(error.message); }
  void load_failed(shell::WindowId, std::string_view url, const shell::policy::LoadFailure& failure) override {
    failed.emplace_back(std::string(url), failure.kind);
    http_statuses.push_back(failure.http_status);
  }
  void page_process_gone(shell::WindowId id) override { processes_gone.push_back(id); }
};

class CountingSource final : public EnvironmentSource {
 public:
  FakeEnvironment environment;
  int created = 0;

  shell::Result<void> find() override { return {}; }
  HRESULT create(const wchar_t*, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) override {
    ++created;
    return handler->Invoke(S_OK, &environment);
  }
  void show_runtime_missing() override {}
};

// Window 1, "main", keeping its data in `profile` when one is given.
shell::Result<void> create_main_window(WebView2Engine& engine, std::optional<std::string> profile = std::nullopt) {
  static const shell::WindowSettings settings = [] {
    shell::WindowSettings main;
    main.label = "main";
    main.width = 640;
    main.height = 480;
    return main;
  }();
  shell::WindowRequest request;
  request.id = 1;
  request.settings = &settings;
  request.profile_folder = std::move(profile);
  return engine.create_window(request);
}

struct FailedCase {
  ProcessFailedKind kind;
  bool page_reloads;
  bool view_made_again;
};

class ProcessFailedTable : public ::testing::TestWithParam<FailedCase> {
 protected:
  ProcessFailedTable() {
    auto source = std::make_unique<CountingSource>();
    source_ = source.get();
    engine_ = std::make_unique<WebView2Engine>(std::move(source));
    settings_.label = "main";
    settings_.title = "Velmor";
    settings_.width = 640;
    settings_.height = 480;
  }
  void SetUp() override { ASSERT_TRUE(engine_->initialize(events_)); }

  FakeWebView& webview() { return source_->environment.controller.webview; }
  std::size_t count_calls(std::wstring_view prefix) {
    return static_cast<std::size_t>(std::count_if(webview().calls.begin(), webview().calls.end(),
                                                  [&](const std::wstring& call) { return call.rfind(prefix, 0) == 0; }));
  }

  shell::WindowSettings settings_;
  RecoveryEvents events_;
  CountingSource* source_ = nullptr;
  std::unique_ptr<WebView2Engine> engine_;
};

TEST_P(ProcessFailedTable, EachKindGetsItsRecovery) {
  const FailedCase& c = GetParam();
  shell::WindowRequest request;
  request.id = 1;
  request.settings = &settings_;
  request.application_id = "io.velmor.desktop";
  ASSERT_TRUE(engine_->create_window(request));
  engine_->add_document_start_script(1, "window.bridge = 1;");
  engine_->load(1, "https://velmor.test/inbox");
  webview().confirm_scripts();
  ASSERT_EQ(count_calls(L"navigate:"), 1u) << ::testing::PrintToString(webview().calls) << " "
                                            << source_->created << " " << events_.failures.size();
  ASSERT_TRUE(webview().process_failed) << "ProcessFailed is not subscribed";

  webview().fail_process(c.kind);
  // Nothing happens inside the engine's event; it all follows right after.
  EXPECT_TRUE(events_.processes_gone.empty());
  pump_messages();

  EXPECT_EQ(events_.processes_gone, c.page_reloads ? std::vector<shell::WindowId>{1} : std::vector<shell::WindowId>{});
  EXPECT_EQ(source_->created, c.view_made_again ? 2 : 1);
  EXPECT_EQ(source_->environment.controller.closed, c.view_made_again);
  EXPECT_TRUE(events_.failures.empty());
  const auto& later = source_->environment.later_controllers;
  ASSERT_EQ(later.size(), c.view_made_again ? 1u : 0u);

  if (c.view_made_again) {
    // The new view in the same window gets every page script again, and
    // the shell's reload waits for them.
    FakeWebView& again = later.front()->webview;
    EXPECT_EQ(source_->environment.later_parents.front(), engine_->native_window(1));
    EXPECT_EQ(again.calls, std::vector<std::wstring>{L"script:window.bridge = 1;"});
    engine_->load(1, "https://velmor.test/inbox");
    EXPECT_EQ(again.calls.size(), 1u);
    again.confirm_scripts();
    EXPECT_EQ(again.calls.back(), L"navigate:https://velmor.test/inbox");
    EXPECT_EQ(count_calls(L"navigate:"), 1u) << "the dead view was asked to load";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ProcessFailedTable,
    ::testing::Values(FailedCase{ProcessFailedKind::kBrowserProcessExited, true, true},
                      FailedCase{ProcessFailedKind::kRenderProcessExited, true, false},
                      // Reported again while it lasts: one report is no loss.
                      FailedCase{ProcessFailedKind::kRenderProcessUnresponsive, false, false},
                      FailedCase{ProcessFailedKind::kFrameRenderProcessExited, false, false},
                      FailedCase{ProcessFailedKind::kGpuProcessExited, false, false},
                      FailedCase{ProcessFailedKind::kUtilityProcessExited, false, false},
                      FailedCase{ProcessFailedKind::kUnknownProcessExited, false, false}));

// A renderer that stops answering for a while (a busy system) is left
// alone; one that stays unresponsive through the reports of about a minute,
// with no sign of life from the page in between, is reloaded once.
class UnresponsiveRenderer : public ProcessFailedTable {};

TEST_F(UnresponsiveRenderer, IsReloadedOnlyAfterStayingUnresponsive) {
  shell::WindowRequest request;
  request.id = 1;
  request.settings = &settings_;
  ASSERT_TRUE(engine_->create_window(request));
  engine_->load(1, "https://velmor.test/inbox");
  ASSERT_TRUE(webview().process_failed) << "ProcessFailed is not subscribed";

  webview().stay_unresponsive(RendererWatch::kReportsBeforeReload - 1);
  pump_messages();
  EXPECT_TRUE(events_.processes_gone.empty());
  // The page answers again: the count starts over.
  webview().load(L"https://velmor.test/inbox");
  webview().stay_unresponsive(RendererWatch::kReportsBeforeReload - 1);
  pump_messages();
  EXPECT_TRUE(events_.processes_gone.empty());
  webview().stay_unresponsive(1);
  pump_messages();
  EXPECT_EQ(events_.processes_gone, std::vector<shell::WindowId>{1});
  EXPECT_EQ(source_->created, 1);  // the view stays; only the page reloads
  EXPECT_TRUE(events_.failures.empty());
}

// Each environment a fresh stand-in, made at once; records where each asked
// to keep its data and how often the runtime was looked for.
class RecordingSource final : public EnvironmentSource {
 public:
  std::deque<FakeEnvironment> environments;
  std::vector<std::wstring> profiles;  // "(none)" for a null folder
  int searches = 0;

  shell::Result<void> find() override {
    ++searches;
    return {};
  }
  HRESULT create(const wchar_t* profile, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) override {
    profiles.emplace_back(profile != nullptr ? profile : L"(none)");
    return handler->Invoke(S_OK, &environments.emplace_back());
  }
  void show_runtime_missing() override {}
};

class PageWindowEvents final : public SilentEvents {
 public:
  std::function<std::optional<shell::WindowId>()> make_window;
  std::vector<shell::WindowId> processes_gone;
  std::vector<std::string> failures;

  shell::NewWindowDecision new_window_requested(shell::WindowId, const shell::policy::NewWindowRequest&) override {
    return {make_window ? make_window() : std::nullopt};
  }
  void window_failed(shell::WindowId, const shell::Error& error) override { failures.push_back(error.message); }
  void page_process_gone(shell::WindowId id) override { processes_gone.push_back(id); }
};

// The ICoreWebView2Environment5 reference ("BrowserProcessExited"): "the
// app ... needs to create a new environment" once the browser process has
// exited; ProcessFailed, BROWSER_PROCESS_EXITED: "To recover from the
// failure, the app must recreate a new WebView" — the same user data folder
// (the "Manage user data folders" page: the folder holds the user's
// profile, cookies and sign-ins), and the runtime looked for anew (the
// "Distribute your app and the WebView2 Runtime" page: after an Evergreen
// update "the new version is used the next time" an environment is made).
TEST(BrowserProcessLoss, EveryWindowComesBackInTheMainProfileFromANewSearchAndOneEnvironment) {
  const TempFolder folder;
  const std::string profile = shell::win::to_utf8(folder.path());
  PageWindowEvents events;
  auto owned = std::make_unique<RecordingSource>();
  RecordingSource& source = *owned;
  WebView2Engine engine(std::move(owned));
  ASSERT_TRUE(engine.initialize(events));
  ASSERT_TRUE(create_main_window(engine, profile));
  engine.add_document_start_script(1, "window.bridge = 1;");
  engine.load(1, "https://velmor.test/");
  ASSERT_EQ(source.environments.size(), 1u);
  FakeEnvironment& first = source.environments.front();
  first.controller.webview.confirm_scripts();
  const ULONG held_by_main = first.references;

  // Two windows the home page opens, one of which the user closes again.
  events.make_window = [&, next = shell::WindowId{2}]() mutable -> std::optional<shell::WindowId> {
    shell::WindowRequest request;
    request.id = next;
    static const shell::WindowSettings settings = [] {
      shell::WindowSettings popup;
      popup.label = "main";
      popup.width = 400;
      popup.height = 300;
      return popup;
    }();
    request.settings = &settings;
    request.opener = 1;
    if (!engine.create_window(request)) return std::nullopt;
    return next++;
  };
  ASSERT_TRUE(first.controller.webview.new_window_requested);
  std::vector<ULONG> held;
  for (const wchar_t* address : {L"https://velmor.test/pop", L"https://velmor.test/other"}) {
    FakeNewWindowRequested args(address, true);
    args.requesting_frame = L"https://velmor.test/";
    first.controller.webview.new_window_requested->Invoke(&first.controller.webview, &args);
    pump_messages();
    held.push_back(first.references);
  }
  ASSERT_EQ(first.later_controllers.size(), 2u);
  ASSERT_GT(held[1], held[0]);
  ASSERT_GT(held[0], held_by_main);
  engine.close_window(3);
  pump_messages();
  EXPECT_EQ(first.references, held[0]) << "the closed window still holds the environment";

  // The browser process exits: every view still open hears of it.
  const HWND main = engine.native_window(1);
  const HWND popup = engine.native_window(2);
  first.controller.webview.fail_process(ProcessFailedKind::kBrowserProcessExited);
  first.later_controllers.front()->webview.fail_process(ProcessFailedKind::kBrowserProcessExited);
  pump_messages();

  EXPECT_TRUE(events.failures.empty()) << events.failures.front();
  EXPECT_EQ(events.processes_gone, (std::vector<shell::WindowId>{1, 2}));
  EXPECT_EQ(source.searches, 2) << "the runtime found at start was used again";
  ASSERT_EQ(source.environments.size(), 2u) << "one new environment serves every window";
  const std::wstring expected = folder.path();
  EXPECT_EQ(source.profiles, (std::vector<std::wstring>{expected, expected}));
  const FakeEnvironment& again = source.environments.back();
  EXPECT_EQ(again.parent, main);
  EXPECT_EQ(again.later_parents, std::vector<HWND>{popup});
  EXPECT_FALSE(first.newer_version_watcher) << "the lost environment still calls into the engine";
  EXPECT_TRUE(again.newer_version_watcher);
  EXPECT_EQ(first.references, 1u) << "the lost environment is still held";
}

struct NavigationFailedCase {
  WebErrorStatus status;
  std::optional<shell::policy::LoadFailureKind> kind;  // nullopt: nothing to report
  int http_status = 0;  // the answer's status the runtime names (0: none came)
};

class NavigationFailedTable : public ::testing::TestWithParam<NavigationFailedCase> {};

TEST_P(NavigationFailedTable, TheShellHearsWhyAndNoErrorPageCountsAsAPage) {
  RecoveryEvents events;
  auto source = std::make_unique<CountingSource>();
  FakeWebView& view = source->environment.controller.webview;
  WebView2Engine engine(std::move(source));
  ASSERT_TRUE(engine.initialize(events));
  ASSERT_TRUE(create_main_window(engine));
  engine.load(1, "https://velmor.test/");
  // The engine's own error page is off from the start.
  ASSERT_TRUE(view.settings.built_in_error_page.has_value());
  EXPECT_EQ(*view.settings.built_in_error_page, FALSE);

  view.fail_load(L"https://velmor.test/account", GetParam().status, GetParam().http_status);
  const std::size_t reported = GetParam().kind ? 1 : 0;
  ASSERT_EQ(events.failed.size(), reported) << (events.failures.empty() ? "" : events.failures.front());
  if (GetParam().kind) {
    EXPECT_EQ(events.failed[0].first, "https://velmor.test/account");
    EXPECT_EQ(events.failed[0].second, *GetParam().kind);
    EXPECT_EQ(events.http_statuses[0], GetParam().kind == shell::policy::LoadFailureKind::kEmptyHttpError ? GetParam().http_status : 0);
  }
  EXPECT_TRUE(events.pages.empty()) << events.pages.front();

  view.load(L"https://velmor.test/account");
  EXPECT_EQ(events.pages.size(), 2u);  // started and finished
  EXPECT_EQ(events.failed.size(), reported);
}

using shell::policy::LoadFailureKind;
INSTANTIATE_TEST_SUITE_P(
    Statuses, NavigationFailedTable,
    ::testing::Values(NavigationFailedCase{WebErrorStatus::kHostNameNotResolved, LoadFailureKind::kNameNotResolved},
                      NavigationFailedCase{WebErrorStatus::kCannotConnect, LoadFailureKind::kConnectionRefused},
                      NavigationFailedCase{WebErrorStatus::kConnectionReset, LoadFailureKind::kConnectionReset},
                      NavigationFailedCase{WebErrorStatus::kConnectionAborted, LoadFailureKind::kConnectionReset},
                      NavigationFailedCase{WebErrorStatus::kTimeout, LoadFailureKind::kTimedOut},
                      NavigationFailedCase{WebErrorStatus::kDisconnected, LoadFailureKind::kNetworkUnreachable},
                      // Told by ServerCertificateErrorDetected instead (sign_in.cpp).
                      NavigationFailedCase{WebErrorStatus::kCertificateExpired, std::nullopt},
                      NavigationFailedCase{WebErrorStatus::kClientCertificateContainsErrors, LoadFailureKind::kTlsFailed},
                      NavigationFailedCase{WebErrorStatus::kOperationCanceled, std::nullopt},
                      NavigationFailedCase{WebErrorStatus::kServerUnreachable, LoadFailureKind::kOther},
                      NavigationFailedCase{WebErrorStatus::kUnknown, LoadFailureKind::kOther},
                      // An error answer the runtime would not show: it had no body.
                      NavigationFailedCase{WebErrorStatus::kUnknown, LoadFailureKind::kEmptyHttpError, 500},
                      NavigationFailedCase{WebErrorStatus::kUnknown, LoadFailureKind::kEmptyHttpError, 404},
                      // A status below 400 names no error answer.
                      NavigationFailedCase{WebErrorStatus::kConnectionReset, LoadFailureKind::kConnectionReset, 200}));

// A folder of the profile that WebView2 makes for itself, with a file in its
// place: start-up ends with the path before any runtime is asked.
class BadEngineFolderTable : public ::testing::TestWithParam<const char*> {};

TEST_P(BadEngineFolderTable, EndsStartUpWithThePathBeforeTheRuntimeStarts) {
  const TempFolder folder;
  const std::string profile = shell::win::to_utf8(folder.path());
  const std::string blocked = profile + "\\" + GetParam();
  ASSERT_TRUE(shell::platform::prepare_writable_folder(blocked.substr(0, blocked.find_last_of('\\'))));
  const std::wstring file = shell::win::to_utf16(blocked);
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  CloseHandle(handle);

  RecoveryEvents events;
  auto source = std::make_unique<CountingSource>();
  CountingSource& counted = *source;
  WebView2Engine engine(std::move(source));
  ASSERT_TRUE(engine.initialize(events));
  const auto created = create_main_window(engine, profile);

  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message, "cannot use the profile folder " + blocked + ": not a folder");
  EXPECT_EQ(counted.created, 0);
}

INSTANTIATE_TEST_SUITE_P(Folders, BadEngineFolderTable, ::testing::Values("EBWebView", "EBWebView\\Default"));

TEST(DelayedTasks, RunOnTheLoopOnceTheirTimeHasComeInTheirOrder) {
  RecoveryEvents events;
  WebView2Engine engine(std::make_unique<CountingSource>());
  ASSERT_TRUE(engine.initialize(events));
  std::vector<int> ran;
  ASSERT_TRUE(engine.post_after(60ms, [&] { ran.push_back(2); }));
  ASSERT_TRUE(engine.post_after(10ms, [&] { ran.push_back(1); }));
  EXPECT_TRUE(ran.empty());
  const DWORD start = GetTickCount();
  while (ran.size() < 2 && GetTickCount() - start < 5000) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    pump_messages();
  }
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace velmor::wine_test
