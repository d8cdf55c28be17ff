// WebView2Engine against the in-process stand-in WebView2: the native
// window, the view's lifecycle and load queue, navigation and page-load
// notices, the bridge, the theme, the loop, setup failures.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shobjidl.h>

#include <thread>

#include "engine_fixture.h"
#include "shell/webview2/window_metrics.h"
#include "shell/webview2/window_theme.h"

namespace velmor::wine_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(EngineTest, NativeWindowFollowsItsSettings) {
  // 32 x 32 pixels of four bytes each, 4096 bytes in all.
  std::vector<std::uint8_t> rgba(32 * 32 * 4, 0x80);
  auto with_icon = request();
  with_icon.icon = shell::WindowIcon{32, 32, rgba};
  ASSERT_TRUE(engine_->create_window(with_icon));
  ASSERT_NE(hwnd(), nullptr);

  wchar_t title[64] = {};
  GetWindowTextW(hwnd(), title, 64);
  // The settings hold this letter as two UTF-8 bytes; one UTF-16 unit here shows that the title
  // was converted.
  EXPECT_EQ(std::wstring(title), L"Velmor \u00F1");
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  EXPECT_EQ(GetFocus(), hwnd());
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_STYLE));
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));

  // At the test prefix's 96 dpi the client area is the logical size.
  ASSERT_EQ(dpi_for_window(hwnd()), 96u);
  EXPECT_EQ(client_rect(hwnd()).right, 800);
  EXPECT_EQ(client_rect(hwnd()).bottom, 600);

  // The icon is the window's own; the class has none.
  EXPECT_EQ(GetClassLongPtrW(hwnd(), GCLP_HICON), 0);
  EXPECT_EQ(GetClassLongPtrW(hwnd(), GCLP_HICONSM), 0);
  // WM_GETICON asks the window itself. With the class icons empty, a handle here can only be one
  // set on this window.
  EXPECT_NE(SendMessageW(hwnd(), WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageW(hwnd(), WM_GETICON, ICON_SMALL, 0), 0);

  // The minimum is a client-area size.
  SetWindowPos(hwnd(), nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  // The outer size of 100 x 100 is below the minimum, so the window is held at 640 x 480 inside
  // its frame.
  EXPECT_EQ(client_rect(hwnd()).right, 640);
  EXPECT_EQ(client_rect(hwnd()).bottom, 480);

  // Moved to a monitor of another DPI: the suggested rectangle is taken.
  RECT suggested{50, 60, 50 + 1200, 60 + 900};
  // 120 dpi is 125 %. The rectangle, 1200 x 900 at 50, 60, is an outer one and must be used as
  // given, not worked out again from the logical size.
  SendMessageW(hwnd(), WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
  RECT now{};
  GetWindowRect(hwnd(), &now);
  EXPECT_TRUE(same_rect(now, suggested));

  // Destroying the window skips WM_CLOSE and so the shell's say in it; the closed notice must
  // still come, once, and the id must stop naming a window.
  DestroyWindow(hwnd());
  EXPECT_THAT(events_.closed, ElementsAre(1u));
  EXPECT_EQ(hwnd(), nullptr);
}

TEST_F(EngineTest, TheProfileFolderReachesTheEngineAsUtf16) {
  ASSERT_TRUE(engine_->create_window(request(1)));
  auto no_folder = request(2);
  // Without a folder the source must be given a null pointer, which it records as nullopt, and not
  // an empty string.
  no_folder.profile_folder.reset();
  ASSERT_TRUE(engine_->create_window(no_folder));
  EXPECT_THAT(source_->profiles,
              ElementsAre(std::optional<std::wstring>(L"C:\\users\\\u00F1\\io.velmor.desktop"), std::nullopt));
}

TEST_F(EngineTest, ScriptsAndLoadsWaitForTheViewAndScriptsComeFirst) {
  // Both orders: the view made later (as the real engine does) or at once.
  for (const bool later : {true, false}) {
    SCOPED_TRACE(later ? "view made later" : "view made at once");
    // Each pass has an engine and a fake of its own, so calls from the first order cannot satisfy
    // the second.
    auto source = std::make_unique<FakeSource>();
    FakeSource& fake = *source;
    // When not deferred, the view already exists as create_window returns, and the scripts and
    // loads below go to it directly. When deferred, they have to be queued.
    fake.defer = later;
    WebView2Engine engine(std::move(source));
    ASSERT_TRUE(engine.initialize(events_));
    auto& webview = fake.environment.controller.webview;
    ASSERT_TRUE(engine.create_window(request()));
    engine.add_document_start_script(1, "window.first = 1;");
    engine.add_document_start_script(1, "document.title = '\xC3\xB1';");
    engine.load(1, "https://velmor.test/start");
    // A second load shows that the queue keeps each one in order; keeping only the latest would
    // lose the first.
    engine.load(1, "https://velmor.test/second");
    if (later) {
      EXPECT_TRUE(webview.calls.empty());
      fake.complete();
    }
    EXPECT_EQ(fake.environment.parent, engine.native_window(1));
    // The scripts are handed over but not yet confirmed, so no navigate call may appear: a page
    // starting now could run without them.
    EXPECT_THAT(webview.calls, ElementsAre(L"script:window.first = 1;", L"script:document.title = '\u00F1';"));
    webview.confirm_scripts();
    EXPECT_THAT(webview.calls, ElementsAre(L"script:window.first = 1;", L"script:document.title = '\u00F1';",
                                           L"navigate:https://velmor.test/start",
                                           L"navigate:https://velmor.test/second"));
    ASSERT_FALSE(fake.environment.controller.bounds.empty());
    // The view must fill the client area from the start, without waiting for a first resize.
    EXPECT_TRUE(same_rect(fake.environment.controller.bounds.back(), client_rect(engine.native_window(1))));
    EXPECT_GE(fake.environment.controller.focus_moves, 1);
    EXPECT_TRUE(events_.failures.empty());
  }
}

TEST_F(EngineTest, WithoutScriptsLoadsAtOnce) {
  ASSERT_TRUE(engine_->create_window(request()));
  engine_->load(1, "https://velmor.test/start");
  // With no script to confirm there is nothing to wait for; the load goes out although
  // confirm_scripts is not called.
  EXPECT_THAT(webview().calls, ElementsAre(L"navigate:https://velmor.test/start"));
}

TEST_F(EngineTest, DeveloperToolsOnlyWhenAskedFor) {
  struct Case {
    std::optional<bool> devtools;
    bool zoom_keys;
    BOOL expected_devtools;
  };
  // Unset and false both mean no developer tools; only an explicit true turns them on. The zoom
  // keys have no unset state.
  for (const Case c : {Case{std::nullopt, false, FALSE}, Case{false, false, FALSE}, Case{true, true, TRUE}}) {
    settings_.devtools = c.devtools;
    settings_.zoom_hotkeys_enabled = c.zoom_keys;
    auto source = std::make_unique<FakeSource>();
    // This reference survives the move below: moving the unique_ptr hands over ownership, and the
    // fake stays where it is.
    auto& settings = source->environment.controller.webview.settings;
    WebView2Engine engine(std::move(source));
    ASSERT_TRUE(engine.initialize(events_));
    // The source answers at once, so the view's settings are already written when this returns.
    ASSERT_TRUE(engine.create_window(request()));
    EXPECT_EQ(settings.dev_tools, c.expected_devtools);
    EXPECT_EQ(settings.zoom_control, c.zoom_keys ? TRUE : FALSE);
  }
}

TEST_F(EngineTest, PageLoadsAreReportedWithTheViewsAddress) {
  open_window();
  webview().load(L"https://velmor.test/\u00F1");
  // Two notices, not four: the load from open_window was only noted by the fake, and
  // webview().load() plays a single navigation.
  ASSERT_EQ(events_.loads.size(), 2u);
  EXPECT_EQ(events_.loads[0].id, 1u);
  EXPECT_EQ(events_.loads[0].source, "https://velmor.test/\xC3\xB1");
  EXPECT_EQ(events_.loads[0].phase, shell::PageLoadPhase::kStarted);
  EXPECT_EQ(events_.loads[1].source, "https://velmor.test/\xC3\xB1");
  EXPECT_EQ(events_.loads[1].phase, shell::PageLoadPhase::kFinished);
}

// The fake reports each hop as an address with its cancel flag, so FALSE means the hop went ahead
// and TRUE that the engine stopped it.
TEST_F(EngineTest, NavigationsTheShellRefusesAreCancelledRedirectsIncluded) {
  open_window();
  using Hop = std::pair<std::wstring, BOOL>;
  // Allowed: loads.
  EXPECT_THAT(webview().navigate_through({L"https://velmor.test/a"}), ElementsAre(Hop{L"https://velmor.test/a", FALSE}));
  // A foreign address: cancelled, nothing loads.
  EXPECT_THAT(webview().navigate_through({L"https://foreign.test/"}), ElementsAre(Hop{L"https://foreign.test/", TRUE}));
  // A home page redirecting away: the redirect is cancelled.
  EXPECT_THAT(webview().navigate_through({L"https://velmor.test/go", L"https://foreign.test/landing"}),
              ElementsAre(Hop{L"https://velmor.test/go", FALSE}, Hop{L"https://foreign.test/landing", TRUE}));

  // One start each for the first two navigations and two for the redirected one: 1 + 1 + 2 = 4.
  // Refused ones are asked about as well.
  ASSERT_EQ(events_.navigations.size(), 4u);
  EXPECT_EQ(events_.navigations[1].url, "https://foreign.test/");
  EXPECT_FALSE(events_.navigations[1].is_redirect);
  EXPECT_EQ(events_.navigations[2].url, "https://velmor.test/go");
  EXPECT_FALSE(events_.navigations[2].is_redirect);
  EXPECT_EQ(events_.navigations[3].url, "https://foreign.test/landing");
  // A redirect is a question of its own, marked as one; asking only about the first address would
  // let a home page lead elsewhere.
  EXPECT_TRUE(events_.navigations[3].is_redirect);
  for (const auto& navigation : events_.navigations) EXPECT_EQ(navigation.id, 1u);
  // Only the allowed navigation loaded.
  ASSERT_EQ(events_.loads.size(), 2u);
  // The allowed navigation gives a started and a finished notice. The chain that was cancelled at
  // its second hop adds neither.
  EXPECT_EQ(events_.loads[1].source, "https://velmor.test/a");
}

TEST_F(EngineTest, TheShellsOwnPagesAreShownFromMemoryUnderTheirAddress) {
  open_window();
  // "shell:" means something else to Windows: never handed to Navigate.
  engine_->load(1, "shell://localhost/sent-away");
  // The shell has no resource for this path, so the call must add nothing: the page shown before
  // it has to remain the last call.
  engine_->load(1, "shell://localhost/no-such-page");
  ASSERT_EQ(webview().calls.back(), L"navigate-string:<p>sent away</p>");
  for (const auto& call : webview().calls) EXPECT_EQ(call.find(L"navigate:shell:"), std::wstring::npos);
  // The engine's navigation for it is the shell's own: not asked about.
  const auto asked = events_.navigations.size();
  // A page given as a string navigates as about:blank, which the fixture's rule would refuse.
  // FALSE here shows that the engine let it through without asking.
  EXPECT_THAT(webview().navigate_through({L"about:blank"}), ElementsAre(std::pair<std::wstring, BOOL>{L"about:blank", FALSE}));
  EXPECT_EQ(events_.navigations.size(), asked);
  ASSERT_FALSE(events_.loads.empty());
  // The shell is told the address it asked for, not the about:blank the runtime used.
  EXPECT_EQ(events_.loads.back().source, "shell://localhost/sent-away");
  // The next navigation is the page's and is asked about again.
  EXPECT_THAT(webview().navigate_through({L"https://velmor.test/"}),
              ElementsAre(std::pair<std::wstring, BOOL>{L"https://velmor.test/", FALSE}));
  // The exemption is spent on that one navigation. Were it to last, the page's next move would go
  // unchecked.
  EXPECT_EQ(events_.navigations.size(), asked + 1);
  EXPECT_EQ(events_.loads.back().source, "https://velmor.test/");
}

TEST_F(EngineTest, BridgeMessagesGoToTheShellAndRepliesToThePage) {
  open_window();
  // Drops the script and navigate calls from open_window, so that the exact comparison at the end
  // sees only the reply.
  webview().calls.clear();
  ASSERT_TRUE(webview().web_message);

  FakeWebMessage ping(L"https://velmor.test/page", L"ping \u00F1");
  FakeWebMessage second(L"https://velmor.test/other", L"again");
  FakeWebMessage not_a_string(L"https://velmor.test/page", std::nullopt);
  webview().web_message->Invoke(&webview(), &ping);
  // Sent between two good messages: it is left out, and the one after it still arrives, giving two
  // records from three events.
  webview().web_message->Invoke(&webview(), &not_a_string);
  webview().web_message->Invoke(&webview(), &second);

  ASSERT_EQ(events_.messages.size(), 2u);
  EXPECT_EQ(events_.messages[0].id, 1u);
  EXPECT_EQ(events_.messages[0].text, "ping \xC3\xB1");
  EXPECT_EQ(events_.messages[0].sender, "https://velmor.test/page");
  EXPECT_EQ(events_.messages[1].text, "again");
  EXPECT_EQ(events_.messages[1].sender, "https://velmor.test/other");
  // Each message needs an id of its own, since the shell names the message it answers by it.
  EXPECT_NE(events_.messages[0].message, events_.messages[1].message);

  // The reply is to the first message although a second has come in since; it goes out as a single
  // post with the text unchanged.
  engine_->reply(1, events_.messages[0].message, R"({"reply":"pong"})");
  EXPECT_THAT(webview().calls, ElementsAre(L"post:{\"reply\":\"pong\"}"));
}

TEST_F(EngineTest, ViewFollowsTheWindowSize) {
  open_window();
  SetWindowPos(hwnd(), nullptr, 10, 20, 900, 700, SWP_NOZORDER);
  ASSERT_FALSE(controller().bounds.empty());
  // 900 x 700 is the outer size. The client area is smaller by the frame but still wider than the
  // original 800, which proves that the resize took place.
  const RECT area = client_rect(hwnd());
  EXPECT_TRUE(same_rect(controller().bounds.back(), area));
  EXPECT_GT(area.right, 800);
  // The window moved as well, and the controller has to be told of a move separately, because its
  // bounds are relative to the window.
  EXPECT_GE(controller().position_notices, 1);
}

TEST_F(EngineTest, AMinimisedWindowsViewIsHiddenFromTheEngine) {
  open_window();
  auto& visibility = controller().visibility;
  EXPECT_TRUE(visibility.empty());  // visible from the start

  ShowWindow(hwnd(), SW_MINIMIZE);
  pump_messages();
  // One call for one change, even if minimising brings several window messages.
  EXPECT_THAT(visibility, ElementsAre(FALSE));
  ShowWindow(hwnd(), SW_RESTORE);
  pump_messages();
  EXPECT_THAT(visibility, ElementsAre(FALSE, TRUE));
  ShowWindow(hwnd(), SW_MINIMIZE);
  pump_messages();
  // Straight from minimised to maximised, without a restore in between: the view has to be shown
  // on this path too.
  ShowWindow(hwnd(), SW_MAXIMIZE);
  pump_messages();
  EXPECT_THAT(visibility, ElementsAre(FALSE, TRUE, FALSE, TRUE));
  // Resizing a shown window does not repeat the call.
  ShowWindow(hwnd(), SW_RESTORE);
  SetWindowPos(hwnd(), nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
  pump_messages();
  // Going from maximised to normal and then resizing keeps the window visible, so the list stays
  // at the four entries above.
  EXPECT_EQ(visibility.size(), 4u);
}

// The ICoreWebView2 reference (ContainsFullScreenElementChanged): "the app
// can then resize the WebView2 ... to fill the entire screen" — the runtime
// itself only fills the view. Fullscreen: borderless over the monitor, the
// view following; leaving it: the frame and the placement from before.
TEST_F(EngineTest, ThePagesFullscreenFillsTheMonitorAndLeavingItRestoresThePlacement) {
  open_window();
  // A placement unlike the one the window was created with, so that going back to the default size
  // would not pass as restoring.
  SetWindowPos(hwnd(), nullptr, 30, 40, 820, 640, SWP_NOZORDER);
  pump_messages();
  RECT before{};
  GetWindowRect(hwnd(), &before);
  const LONG_PTR framed = GetWindowLongPtrW(hwnd(), GWL_STYLE);
  ASSERT_TRUE(webview().fullscreen_changed) << "ContainsFullScreenElementChanged is not subscribed";

  webview().change_fullscreen(true);
  pump_messages();
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTONEAREST), &monitor));
  RECT full{};
  GetWindowRect(hwnd(), &full);
  // rcMonitor is the whole monitor, taskbar included; a window merely maximised would fill the
  // work area instead.
  EXPECT_TRUE(same_rect(full, monitor.rcMonitor));
  EXPECT_EQ(GetWindowLongPtrW(hwnd(), GWL_STYLE) & WS_CAPTION, 0) << "the frame stays";
  EXPECT_EQ(GetWindowLongPtrW(hwnd(), GWL_STYLE) & WS_THICKFRAME, 0) << "the frame stays";
  EXPECT_TRUE(same_rect(controller().bounds.back(), client_rect(hwnd())));
  // Raised again while in fullscreen: nothing changes, nothing is lost.
  webview().change_fullscreen(true);
  // If the second notice saved the placement again, it would store the fullscreen rectangle, and
  // the comparison with the earlier placement below would fail.
  pump_messages();

  webview().change_fullscreen(false);
  pump_messages();
  RECT after{};
  GetWindowRect(hwnd(), &after);
  EXPECT_TRUE(same_rect(after, before));
  // Only the frame's bits are compared, so a difference in other style bits does not matter here.
  EXPECT_EQ(GetWindowLongPtrW(hwnd(), GWL_STYLE) & WS_OVERLAPPEDWINDOW, framed & WS_OVERLAPPEDWINDOW);
  EXPECT_TRUE(same_rect(controller().bounds.back(), client_rect(hwnd())));
}

// The user's apps theme in this prefix, put back afterwards.
class AppsTheme {
 public:
  // Remembers whether the value was there at all, not just its content, because the destructor has
  // to restore its absence too.
  AppsTheme() {
    DWORD size = sizeof saved_;
    had_value_ = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                              &saved_, &size) == ERROR_SUCCESS;
  }
  ~AppsTheme() {
    if (had_value_) {
      set(saved_);
    } else {
      // There was no value before, so it is removed; writing a default would leave the prefix
      // changed for later tests.
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme");
    }
  }
  // Const because it changes the registry and not this object. It tells no window: a test sends
  // WM_SETTINGCHANGE itself.
  void set(DWORD light) const {
    RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", REG_DWORD, &light, sizeof light);
  }

 private:
  DWORD saved_ = 1;
  bool had_value_ = false;
};

// The colour the window paints behind the view.
COLORREF erased_colour(HWND window) {
  // The window is asked to paint into a bitmap in memory, so the result does not depend on what
  // covers it on the screen.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // Made for the screen's DC, since a new memory DC starts with a monochrome bitmap of one pixel
  // and would lose the colour.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(memory, bitmap);
  SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
  const COLORREF colour = GetPixel(memory, 8, 8);
  // The old bitmap goes back first: one still selected into a DC cannot be deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return colour;
}

constexpr COLORREF kDark = RGB(0x20, 0x20, 0x20);

TEST_F(EngineTest, DarkAppsThemeMeansADarkBackgroundUntilTheFirstPage) {
  const AppsTheme theme;
  // 0 means dark. It is set before the window is created, which is when the theme is first needed.
  theme.set(0);
  source_->defer = true;
  ASSERT_TRUE(engine_->create_window(request()));
  EXPECT_EQ(erased_colour(hwnd()), kDark);  // before the view exists

  source_->complete();
  auto& backgrounds = controller().backgrounds;
  // Set once as the view arrives, before a page is loaded, so no white shows between the dark
  // window and the page.
  ASSERT_EQ(backgrounds.size(), 1u);
  EXPECT_EQ(backgrounds[0].a, 255);
  EXPECT_EQ(RGB(backgrounds[0].r, backgrounds[0].g, backgrounds[0].b), kDark);
  webview().load(L"https://velmor.test/start");
  // The page paints its own background from now on; white where it has none.
  ASSERT_EQ(backgrounds.size(), 2u);
  EXPECT_EQ(RGB(backgrounds[1].r, backgrounds[1].g, backgrounds[1].b), RGB(255, 255, 255));
  webview().load(L"https://velmor.test/next");
  // Only the first page makes the switch; later loads leave the background alone.
  EXPECT_EQ(backgrounds.size(), 2u);

  // The user switches to light: other setting changes are not it.
  theme.set(1);
  const wchar_t policy[] = L"Policy";
  // The registry already says light, yet the window stays dark: the theme is read again only when
  // the notice names the colour set.
  SendMessageW(hwnd(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(policy));
  EXPECT_EQ(erased_colour(hwnd()), kDark);
  const wchar_t colours[] = L"ImmersiveColorSet";
  SendMessageW(hwnd(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(colours));
  // The light theme has no colour of its own here; the window goes back to the system's window
  // colour.
  EXPECT_EQ(erased_colour(hwnd()), GetSysColor(COLOR_WINDOW));
}

TEST_F(EngineTest, AnExplicitThemeAnOldRuntimeOrALightThemeLeaveTheViewsBackground) {
  const AppsTheme theme;
  struct Case {
    const char* what;
    DWORD apps_light;
    std::optional<shell::ColourTheme> explicit_theme;
    bool newer_interfaces;
    COLORREF window_colour;
  };
  const Case cases[] = {
      // Not the system's theme: not followed.
      {"explicit theme", 0, shell::ColourTheme::kDark, true, GetSysColor(COLOR_WINDOW)},
      // No background colour to set; the dark window background still shows.
      {"older runtime", 0, std::nullopt, false, kDark},
      {"light apps theme", 1, std::nullopt, true, GetSysColor(COLOR_WINDOW)},
  };
  for (const auto& c : cases) {
    // Theme, settings and interfaces are all in place before create_window, because the view is
    // made during that call and takes them as they are then.
    theme.set(c.apps_light);
    settings_.theme = c.explicit_theme;
    auto source = std::make_unique<FakeSource>();
    auto& fake_controller = source->environment.controller;
    fake_controller.newer_interfaces = c.newer_interfaces;
    WebView2Engine engine(std::move(source));
    ASSERT_TRUE(engine.initialize(events_));
    ASSERT_TRUE(engine.create_window(request()));
    // Empty means the view's background was not touched at all, not even set to white.
    EXPECT_TRUE(fake_controller.backgrounds.empty()) << c.what;
    EXPECT_EQ(erased_colour(engine.native_window(1)), c.window_colour) << c.what;
    // A runtime without the newer interface is an ordinary case: the window opens and no failure
    // is reported.
    EXPECT_TRUE(events_.failures.empty()) << c.what;
  }
}

TEST_F(EngineTest, ScriptsRunOnTheLoopAndPostedWorkComesFromAnyThread) {
  open_window();
  webview().calls.clear();
  engine_->evaluate_script(1, "on.loop()");
  EXPECT_THAT(webview().calls, ElementsAre(L"execute:on.loop()"));

  DWORD ran_on = 0;
  bool queued = false;
  std::thread other([&] {
    // Only post() is called on the other thread. The script call sits inside the posted work,
    // because a web view may be used only on the thread that made it.
    queued = engine_->post([&] {
      ran_on = GetCurrentThreadId();
      engine_->evaluate_script(1, "from.elsewhere()");
    });
  });
  // The join comes before queued is read, and the work's references to locals hold because the
  // loop is pumped within this test.
  other.join();
  EXPECT_TRUE(queued);
  EXPECT_THAT(webview().calls, ElementsAre(L"execute:on.loop()"));  // not yet: it waits for the loop
  pump_messages();
  // The work ran on the test's thread, the one pumping messages, and not on the thread that posted
  // it.
  EXPECT_EQ(ran_on, GetCurrentThreadId());
  EXPECT_THAT(webview().calls, ElementsAre(L"execute:on.loop()", L"execute:from.elsewhere()"));
  // The results are not waited for; a failed script is only logged.
  for (auto& completed : webview().script_executed) EXPECT_EQ(completed->Invoke(E_FAIL, nullptr), S_OK);
  EXPECT_TRUE(events_.failures.empty());
}

TEST_F(EngineTest, AScriptWithoutAViewIsDropped) {
  source_->defer = true;
  ASSERT_TRUE(engine_->create_window(request()));
  // Unlike loads and document start scripts, this is not queued: it was meant for a page that does
  // not exist yet.
  engine_->evaluate_script(1, "too.early()");
  // No window has the id 7; the call must pass without effect.
  engine_->evaluate_script(7, "no.such.window()");
  // The view arrives only now, and the empty list shows that nothing was held back for it.
  source_->complete();
  EXPECT_TRUE(webview().calls.empty());
}

TEST_F(EngineTest, TheLoopRunsUntilQuit) {
  int ran = 0;
  ASSERT_TRUE(engine_->post([&] { ++ran; }));
  // Posted after the counter, so the count of 1 also shows that earlier work runs before the loop
  // ends.
  ASSERT_TRUE(engine_->post([&] { engine_->quit(); }));
  // Returns only because of the posted quit(); if that were lost, the test would hang here instead
  // of failing.
  engine_->run_loop();
  EXPECT_EQ(ran, 1);
}

TEST_F(EngineTest, ClosingTheWindowClosesTheViewAndLetsGoOfIt) {
  open_window();
  // More than one reference shows that the engine holds the controller. Without this check, the
  // count of 1 after closing would prove nothing.
  ASSERT_GT(controller().references, 1u);
  DestroyWindow(hwnd());
  // The fake can still be looked at after the close because the source that owns it lives as long
  // as the engine.
  EXPECT_TRUE(controller().closed);
  EXPECT_THAT(events_.closed, ElementsAre(1u));
  // One is what remains when the engine has let go. A higher count here or below would mean that a
  // handler or pointer kept the object alive.
  EXPECT_EQ(controller().references, 1u);
  EXPECT_EQ(webview().references, 1u);
  EXPECT_EQ(webview().settings.references, 1u);
  // Calls naming the closed window do nothing.
  engine_->evaluate_script(1, "too.late()");
  engine_->load(1, "https://velmor.test/late");
  EXPECT_THAT(webview().calls, Not(Contains(L"execute:too.late()")));
  EXPECT_TRUE(events_.failures.empty());
}

TEST_F(EngineTest, ClosingBeforeTheViewExistsIsAnOrdinaryClose) {
  // The window closes while the environment, or the controller, is still
  // being made; what arrives later is closed and no failure is reported.
  for (const bool controller_late : {false, true}) {
    SCOPED_TRACE(controller_late ? "controller late" : "environment late");
    RecordingEvents events;
    auto source = std::make_unique<FakeSource>();
    FakeSource& fake = *source;
    // Exactly one of the two steps is held back, so each pass closes the window at a different
    // stage of setup.
    fake.defer = !controller_late;
    fake.environment.defer = controller_late;
    WebView2Engine engine(std::move(source));
    ASSERT_TRUE(engine.initialize(events));
    ASSERT_TRUE(engine.create_window(request()));
    // This load is still queued when the window goes and has to be dropped with it, as the empty
    // call list below shows.
    engine.load(1, "https://velmor.test/start");
    DestroyWindow(engine.native_window(1));
    EXPECT_THAT(events.closed, ElementsAre(1u));
    if (controller_late) {
      fake.environment.complete();
      // The controller arrives for a window that is gone. The engine must close it then, or the
      // view would live on without an owner.
      EXPECT_TRUE(fake.environment.controller.closed);
    } else {
      fake.complete();
      EXPECT_EQ(fake.environment.parent, nullptr);  // no view was asked for
    }
    EXPECT_TRUE(fake.environment.controller.webview.calls.empty());
    EXPECT_TRUE(events.failures.empty());
    // Checked again after the late arrival: the close is reported once and not a second time.
    EXPECT_THAT(events.closed, ElementsAre(1u));
  }
}

TEST_F(EngineTest, SetupFailuresAfterCreationAreReportedForTheWindow) {
  struct Case {
    const char* what;
    HRESULT environment_result;
    HRESULT controller_result;
    HRESULT script_result;
    const char* expected;
    int dialogs;
  };
  // Each row fails one step and leaves the others at S_OK, so the message expected can come only
  // from that step. Only the missing runtime also shows a dialog.
  const Case cases[] = {
      {"environment", E_ACCESSDENIED, S_OK, S_OK, "cannot create the WebView2 environment (HRESULT 0x80070005", 0},
      {"runtime gone", kRuntimeNotFound, S_OK, S_OK, "the WebView2 Runtime was not found (HRESULT 0x80070002", 1},
      {"controller", S_OK, E_ACCESSDENIED, S_OK, "cannot create the web view (HRESULT 0x80070005", 0},
      {"page script", S_OK, S_OK, E_FAIL, "cannot add a page script (HRESULT 0x80004005", 0},
  };
  for (const auto& c : cases) {
    RecordingEvents events;
    auto source = std::make_unique<FakeSource>();
    FakeSource& fake = *source;
    fake.environment_result = c.environment_result;
    fake.environment.creation_result = c.controller_result;
    WebView2Engine engine(std::move(source));
    ASSERT_TRUE(engine.initialize(events));
    // Creation succeeds even where the environment fails: the failure arrives through the handler
    // and is reported by window_failed instead.
    ASSERT_TRUE(engine.create_window(request())) << c.what;
    engine.add_document_start_script(1, "window.first = 1;");
    engine.load(1, "https://velmor.test/start");
    // Only the last row has a script waiting for this result; in the others setup failed before
    // there was a view.
    fake.environment.controller.webview.confirm_scripts(c.script_result);
    pump_messages();  // the missing-runtime dialog and its report come after the engine's callback
    ASSERT_EQ(events.failures.size(), 1u) << c.what;
    // A part is compared, because the text goes on after the code with wording from the system.
    EXPECT_THAT(events.failures[0], HasSubstr(c.expected)) << c.what;
    EXPECT_EQ(fake.dialogs, c.dialogs) << c.what;
    // A window whose setup failed must not load its page, least of all after a script that could
    // not be added.
    for (const auto& call : fake.environment.controller.webview.calls) EXPECT_NE(call.rfind(L"navigate:", 0), 0u);
  }
}

TEST_F(EngineTest, AMissingRuntimeIsToldBeforeAnyWindowExists) {
  // find() fails here, so the error is returned by create_window itself and not reported later
  // through window_failed.
  source_->installed = false;
  auto created = engine_->create_window(request());
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message.rfind("the WebView2 Runtime was not found (HRESULT 0x80070002", 0), 0u);
  EXPECT_EQ(source_->dialogs, 1);
  EXPECT_EQ(hwnd(), nullptr);
  // No environment was requested: the engine stopped at find().
  EXPECT_TRUE(source_->profiles.empty());

  // The runtime's entry point itself saying so: the same report.
  RecordingEvents events;
  auto source = std::make_unique<FakeSource>();
  FakeSource& fake = *source;
  // Now find() succeeds and create() returns the error directly, without its handler being called.
  // The caller must see the same text and a single dialog.
  fake.create_result = kRuntimeNotFound;
  WebView2Engine engine(std::move(source));
  ASSERT_TRUE(engine.initialize(events));
  created = engine.create_window(request());
  ASSERT_FALSE(created);
  EXPECT_THAT(created.error().message, HasSubstr("the WebView2 Runtime was not found (HRESULT 0x80070002"));
  EXPECT_EQ(fake.dialogs, 1);
}

TEST_F(EngineTest, TheProcessSetsNoExplicitTaskbarIdentity) {
  // Windows derives the identity from the exe's path, shared with the
  // installer's shortcut, when the process names none.
  ASSERT_TRUE(engine_->create_window(request()));
  PWSTR id = nullptr;
  // The call fails when no identity was set explicitly, so failure is the wanted result.
  const HRESULT hr = GetCurrentProcessExplicitAppUserModelID(&id);
  EXPECT_TRUE(FAILED(hr)) << shell::win::to_utf8(id != nullptr ? id : L"");
  // A returned string belongs to the caller; for the expected null pointer this does nothing.
  CoTaskMemFree(id);
}

}  // namespace
}  // namespace velmor::wine_test
