// What a page may ask of a WebView2 window beyond its own navigation, against
// the stand-in engine: new windows (always handled; a window of ours answers
// under the request's deferral), frames' navigations and external schemes
// (cancelled, never handed over), the context menu (trimmed by name), and
// the settings of a locked-down window.

#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "shell/platform/win/text.h"
#include "shell/webview2/webview2_engine.h"
#include "silent_events.h"

namespace velmor::wine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Environments from the stand-in, made at once.
class StandInSource final : public EnvironmentSource {
 public:
  FakeEnvironment environment;
  shell::Result<void> find() override { return {}; }
  HRESULT create(const wchar_t*, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) override {
    return handler->Invoke(S_OK, &environment);
  }
  void show_runtime_missing() override {}
};

// The shell's side: records every request and answers as `decide` says.
class Shell final : public SilentEvents {
 public:
  struct Asked {
    shell::WindowId opener;
    std::string url;
    std::optional<std::string> requester;
    bool gesture;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
  };
  std::vector<Asked> asked;
  std::vector<std::string> navigations;
  std::vector<shell::WindowId> closed;
  std::vector<std::string> failures;
  // Whether the shell makes a window of its own for a request.
  std::function<bool(const Asked&)> opens = [](const Asked&) { return false; };
  std::function<std::optional<shell::WindowId>(const Asked&)> make_window;

  shell::NewWindowDecision new_window_requested(shell::WindowId opener, const shell::policy::NewWindowRequest& request) override {
    asked.push_back({opener, std::string(request.url),
                     request.requester_url ? std::optional<std::string>(*request.requester_url) : std::nullopt,
                     request.user_gesture, request.width, request.height});
    if (!opens(asked.back()) || !make_window) return {};
    return {make_window(asked.back())};
  }
  shell::NavigationDecision navigation_requested(shell::WindowId, const shell::NavigationStart& start) override {
    navigations.emplace_back(start.url);
    return shell::NavigationDecision::kAllow;
  }
  void window_failed(shell::WindowId, const shell::Error& error) override { failures.push_back(error.message); }
  void window_closed(shell::WindowId id) override { closed.push_back(id); }
};

void run_posted_tasks() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

class PageRequestsTest : public ::testing::Test {
 protected:
  PageRequestsTest() {
    settings_.label = "main";
    settings_.title = "Velmor";
    settings_.width = 800;
    settings_.height = 600;
  }
  // A fresh engine over a fresh stand-in, with the main window's view made
  // and its one script confirmed.
  void start(bool newer_interfaces = true) {
    auto source = std::make_unique<StandInSource>();
    source_ = source.get();
    source_->environment.controller.webview.newer_interfaces = newer_interfaces;
    source_->environment.controller.webview.settings.newer_interfaces = newer_interfaces;
    engine_ = std::make_unique<WebView2Engine>(std::move(source));
    ASSERT_TRUE(engine_->initialize(shell_));
    ASSERT_TRUE(engine_->create_window(request(1)));
    engine_->add_document_start_script(1, "window.bridge = 1;");
    engine_->load(1, "https://velmor.test/");
    main_view().confirm_scripts();
    // What the core does for a window of ours: the window, then its scripts.
    shell_.make_window = [this](const Shell::Asked& asked) -> std::optional<shell::WindowId> {
      auto window = request(next_id_);
      window.opener = asked.opener;
      window.width = asked.width;
      window.height = asked.height;
      if (!engine_->create_window(window)) return std::nullopt;
      engine_->add_document_start_script(next_id_, "window.bridge = 1;");
      return next_id_++;
    };
  }
  shell::WindowRequest request(shell::WindowId id) const {
    shell::WindowRequest result;
    result.id = id;
    result.settings = &settings_;
    result.application_id = "io.velmor.desktop";
    return result;
  }
  FakeWebView& main_view() { return source_->environment.controller.webview; }

  shell::WindowSettings settings_;
  Shell shell_;
  StandInSource* source_ = nullptr;
  std::unique_ptr<WebView2Engine> engine_;
  shell::WindowId next_id_ = 2;
};

struct NewWindowCase {
  const wchar_t* uri;
  bool gesture;
  const wchar_t* requesting_frame;  // nullptr: the runtime names none
  std::optional<std::pair<UINT32, UINT32>> size;
  // What the shell is told.
  std::optional<std::string> requester;
  std::optional<std::uint32_t> width;
};

TEST_F(PageRequestsTest, EveryNewWindowRequestIsHandledAndTheShellHearsWhoAskedForWhat) {
  const NewWindowCase cases[] = {
      {L"https://velmor.test/pop", true, L"https://velmor.test/home", std::pair<UINT32, UINT32>{500, 400},
       "https://velmor.test/home", 500},
      {L"https://elsewhere.example/", false, L"https://ads.example/frame", std::nullopt, "https://ads.example/frame",
       std::nullopt},
      // An older runtime names no frame: the shell hears "unknown".
      {L"https://velmor.test/pop", false, nullptr, std::nullopt, std::nullopt, std::nullopt},
  };
  start();
  ASSERT_TRUE(main_view().new_window_requested);
  for (const NewWindowCase& c : cases) {
    FakeNewWindowRequested args(c.uri, c.gesture);
    if (c.requesting_frame != nullptr) args.requesting_frame = c.requesting_frame;
    args.features.size = c.size;
    main_view().new_window_requested->Invoke(&main_view(), &args);
    // No window of WebView2's own, whatever the shell decided.
    EXPECT_EQ(args.handled, std::optional<BOOL>(TRUE));
    EXPECT_EQ(args.new_window, nullptr);
    EXPECT_EQ(args.deferrals, 0);
    ASSERT_FALSE(shell_.asked.empty());
    const auto& asked = shell_.asked.back();
    EXPECT_EQ(asked.opener, 1u);
    EXPECT_EQ(asked.url, shell::win::to_utf8(c.uri));
    EXPECT_EQ(asked.requester, c.requester);
    EXPECT_EQ(asked.gesture, c.gesture);
    EXPECT_EQ(asked.width, c.width);
  }
  EXPECT_EQ(shell_.asked.size(), std::size(cases));
  EXPECT_TRUE(source_->environment.later_controllers.empty());
  EXPECT_TRUE(shell_.failures.empty());
}

TEST_F(PageRequestsTest, AWindowOfOursAnswersUnderTheDeferralOnceItHasItsScripts) {
  start();
  shell_.opens = [](const Shell::Asked&) { return true; };
  FakeNewWindowRequested args(L"https://velmor.test/pop", true);
  args.requesting_frame = L"https://velmor.test/";
  args.features.size = std::pair<UINT32, UINT32>{640, 480};
  main_view().new_window_requested->Invoke(&main_view(), &args);

  // The request waits: the view is made after the event, in the opener's
  // environment, inside the new native window of the size asked for.
  EXPECT_EQ(args.deferrals, 1);
  EXPECT_EQ(args.deferral.completed, 0);
  HWND popup = engine_->native_window(2);
  ASSERT_NE(popup, nullptr);
  RECT client{};
  GetClientRect(popup, &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  EXPECT_TRUE(source_->environment.later_controllers.empty());
  run_posted_tasks();
  ASSERT_EQ(source_->environment.later_controllers.size(), 1u);
  EXPECT_EQ(source_->environment.later_parents.at(0), popup);
  FakeWebView& view = source_->environment.later_controllers.at(0)->webview;
  EXPECT_THAT(view.calls, ElementsAre(L"script:window.bridge = 1;"));
  EXPECT_EQ(args.new_window, nullptr) << "not before the engine has the window's scripts";
  std::optional<std::size_t> request_watch_when_handed_over;
  args.on_new_window = [&](ICoreWebView2*) {
    request_watch_when_handed_over = view.resource_filters.size() + view.web_resource_requested.size();
  };

  view.confirm_scripts();
  EXPECT_EQ(args.new_window, &view);
  // The document requests are watched, from after the hand-over on.
  EXPECT_EQ(request_watch_when_handed_over, std::optional<std::size_t>(0));
  EXPECT_EQ(view.resource_filters.size(), 1u);
  EXPECT_EQ(view.web_resource_requested.size(), 1u);
  EXPECT_EQ(args.deferral.completed, 1);
  // The engine navigates the view it was given; the backend does not.
  EXPECT_THAT(view.calls, ElementsAre(L"script:window.bridge = 1;"));
  // The window is guarded and locked down like main.
  EXPECT_TRUE(view.navigation_starting);
  EXPECT_TRUE(view.new_window_requested);
  EXPECT_EQ(view.settings.status_bar, std::optional<BOOL>(FALSE));

  // window.close() closes a window a page opened, not main.
  main_view().window_close_requested->Invoke(&main_view(), nullptr);
  EXPECT_NE(engine_->native_window(1), nullptr);
  view.window_close_requested->Invoke(&view, nullptr);
  EXPECT_EQ(engine_->native_window(2), nullptr);
  EXPECT_THAT(shell_.closed, ElementsAre(2u));
  // And the shell can close a window (main's going takes its popups).
  engine_->close_window(1);
  EXPECT_THAT(shell_.closed, ElementsAre(2u, 1u));
  EXPECT_TRUE(shell_.failures.empty());
}

// Only the main window's start-up failure is fatal (the shell ends the app
// with its report); a window a page asked for that cannot get its view
// closes itself, the request completed with no window.
TEST_F(PageRequestsTest, APageWindowWhoseViewFailsClosesItselfAndNothingElse) {
  start();
  shell_.opens = [](const Shell::Asked&) { return true; };
  source_->environment.later_creation_result = E_FAIL;
  FakeNewWindowRequested args(L"https://velmor.test/pop", true);
  args.requesting_frame = L"https://velmor.test/";
  main_view().new_window_requested->Invoke(&main_view(), &args);
  ASSERT_NE(engine_->native_window(2), nullptr);
  run_posted_tasks();  // the view is made, fails, and the window closes after
  run_posted_tasks();
  EXPECT_EQ(engine_->native_window(2), nullptr);
  EXPECT_THAT(shell_.closed, ElementsAre(2u));
  EXPECT_TRUE(shell_.failures.empty());
  EXPECT_NE(engine_->native_window(1), nullptr);
  EXPECT_EQ(args.new_window, nullptr);
  EXPECT_EQ(args.deferral.completed, 1);
}

TEST_F(PageRequestsTest, AWindowClosedBeforeItsViewCompletesTheRequestWithNoWindow) {
  start();
  shell_.opens = [](const Shell::Asked&) { return true; };
  FakeNewWindowRequested args(L"https://velmor.test/pop", true);
  args.requesting_frame = L"https://velmor.test/";
  main_view().new_window_requested->Invoke(&main_view(), &args);
  ASSERT_EQ(args.deferrals, 1);
  engine_->close_window(2);
  EXPECT_EQ(args.deferral.completed, 1);
  EXPECT_EQ(args.new_window, nullptr);
  run_posted_tasks();
  EXPECT_TRUE(source_->environment.later_controllers.empty()) << "no view for a window that is gone";
}

TEST_F(PageRequestsTest, FramesLoadOnlyWhatTheEngineLoadsAndNeverReachTheGuard) {
  struct Case {
    const wchar_t* uri;
    bool gesture;
    BOOL cancelled;
  };
  const Case cases[] = {
      {L"https://ads.example/frame", false, FALSE},  {L"about:blank", false, FALSE},
      {L"data:text/html,x", false, FALSE},           {L"blob:https://ads.example/1", false, FALSE},
      {L"mailto:a@example.com?body=pay", false, TRUE}, {L"tel:+15550100", true, TRUE},
      {L"ms-settings:", true, TRUE},                 {L"shell://localhost/sent-away", false, TRUE},
      // A script address runs in the frame itself; nothing leaves the app.
      {L"javascript:alert(1)", true, FALSE},
  };
  start();
  ASSERT_TRUE(main_view().frame_navigation_starting);
  for (const Case& c : cases) {
    SCOPED_TRACE(shell::win::to_utf8(c.uri));
    FakeNavigationStarting args(c.uri, false);
    main_view().frame_navigation_starting->Invoke(&main_view(), &args);
    EXPECT_EQ(args.cancel, c.cancelled);
  }
  EXPECT_TRUE(shell_.navigations.empty()) << "a frame's navigation is never the guard's to hand over";
}

TEST_F(PageRequestsTest, ExternalSchemesAreNeverLaunched) {
  start();
  ASSERT_TRUE(main_view().launching_external_uri_scheme);
  for (const bool gesture : {false, true}) {
    FakeLaunchingExternalUriScheme args(L"mailto:a@example.com", gesture);
    main_view().launching_external_uri_scheme->Invoke(&main_view(), &args);
    EXPECT_EQ(args.cancel, TRUE);
  }
}

TEST_F(PageRequestsTest, TheContextMenuKeepsOnlyEntriesThatKeepTheWindowHome) {
  start();
  ASSERT_TRUE(main_view().context_menu_requested);
  FakeContextMenuRequested args({L"back", L"forward", L"reload", L"saveAs", L"print", L"createQrCode",
                                 L"openLinkInNewWindow", L"copyLinkLocation", L"saveLinkAs", L"copyImage",
                                 L"copyImageLocation", L"saveImageAs", L"cut", L"copy", L"paste",
                                 L"pasteAndMatchStyle", L"selectAll", L"inspectElement", L"share", L"webCapture",
                                 L"somethingNew"});
  main_view().context_menu_requested->Invoke(&main_view(), &args);
  EXPECT_THAT(args.names(), ElementsAre(L"back", L"forward", L"reload", L"copyLinkLocation", L"copyImage", L"cut",
                                        L"copy", L"paste", L"selectAll"));
}

TEST_F(PageRequestsTest, ALockedDownWindowHasNoStatusBarNoHostObjectsAndPinchZoomOnlyWithTheZoomKeys) {
  for (const bool zoom_keys : {false, true}) {
    SCOPED_TRACE(zoom_keys ? "zoom keys on" : "zoom keys off");
    settings_.zoom_hotkeys_enabled = zoom_keys;
    start();
    const FakeSettings& settings = main_view().settings;
    EXPECT_EQ(settings.status_bar, std::optional<BOOL>(FALSE));
    EXPECT_EQ(settings.host_objects, std::optional<BOOL>(FALSE));
    EXPECT_EQ(settings.pinch_zoom, std::optional<BOOL>(zoom_keys ? TRUE : FALSE));
    EXPECT_EQ(settings.zoom_control, std::optional<BOOL>(zoom_keys ? TRUE : FALSE));
    EXPECT_EQ(settings.default_context_menus, std::nullopt) << "the menu is trimmed, not turned off";
  }
}

TEST_F(PageRequestsTest, AnOldRuntimeGetsNoMenuAtAllAndStillWorks) {
  start(/*newer_interfaces=*/false);
  const FakeSettings& settings = main_view().settings;
  EXPECT_EQ(settings.default_context_menus, std::optional<BOOL>(FALSE));
  EXPECT_EQ(settings.status_bar, std::optional<BOOL>(FALSE));
  EXPECT_EQ(settings.pinch_zoom, std::nullopt);
  EXPECT_FALSE(main_view().context_menu_requested);
  EXPECT_FALSE(main_view().launching_external_uri_scheme);
  EXPECT_TRUE(main_view().new_window_requested);
  EXPECT_TRUE(main_view().frame_navigation_starting);
  EXPECT_TRUE(shell_.failures.empty());
}

}  // namespace
}  // namespace velmor::wine_test
