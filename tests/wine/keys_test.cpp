// What the shell takes from the runtime's browser keys (keys.cpp): the
// reload keys and the context menu's Reload on the shell's own page
// (context_menu.cpp), and F11 with the page's element fullscreen.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "engine_fixture.h"
#include "menu_answerer.h"

namespace velmor::wine_test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

struct KeyCase {
  const char* name;
  KeyStroke stroke;
  bool shell_page;      // the shell's "Can't reach the site" page is on show
  int asked;            // reload_requested calls
  bool handled;         // the runtime was held off
  int runtime_reloads;  // the runtime reloaded the view itself
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class ReloadKeys : public EngineTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ReloadKeys, RetryTheSiteOnTheShellsPageAndReloadAnywhereElse) {
  const KeyCase& c = GetParam();
  open_window();
  ASSERT_TRUE(controller().accelerator_key_pressed) << "AcceleratorKeyPressed is not subscribed";
  events_.shell_page_shown = c.shell_page;
  EXPECT_THAT(controller().press(c.stroke), ElementsAre(c.handled));
  EXPECT_EQ(events_.reload_requests, c.asked);
  EXPECT_EQ(controller().browser_reloads, c.runtime_reloads);
}

constexpr UINT kR = 'R';

INSTANTIATE_TEST_SUITE_P(
    Keys, ReloadKeys,
    ::testing::Values(
        KeyCase{"F5OnTheShellsPage", {VK_F5}, true, 1, true, 0},
        KeyCase{"CtrlROnTheShellsPage", {kR, true}, true, 1, true, 0},
        KeyCase{"ShiftF5OnTheShellsPage", {VK_F5, false, true}, true, 1, true, 0},
        KeyCase{"CtrlF5OnTheShellsPage", {VK_F5, true}, true, 1, true, 0},
        KeyCase{"CtrlShiftROnTheShellsPage", {kR, true, true}, true, 1, true, 0},
        KeyCase{"F5OnASitePage", {VK_F5}, false, 1, false, 1},
        KeyCase{"CtrlROnASitePage", {kR, true}, false, 1, false, 1},
        // Not reload keys: neither asked about nor taken from the runtime.
        KeyCase{"CtrlAltROnTheShellsPage", {kR, true, false, true}, true, 0, false, 0},
        KeyCase{"PlainROnTheShellsPage", {kR}, true, 0, false, 0},
        KeyCase{"CtrlFOnTheShellsPage", {'F', true}, true, 0, false, 0},
        KeyCase{"AltLeftOnTheShellsPage", {VK_LEFT, false, false, true}, true, 0, false, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& key) { return std::string(key.param.name); });

// The AcceleratorKeyPressed reference: "Auto-repeated key events caused by
// holding the key down also triggers this event". A held F5 retries once,
// and its repeats never reload the shell's page in between; on a site page
// the runtime has the key, repeats and all.
TEST_F(EngineTest, AHeldReloadKeyRetriesOnceAndPressedAgainRetriesAgain) {
  open_window();
  events_.shell_page_shown = true;
  EXPECT_THAT(controller().press({VK_F5}, 3), Each(true));
  EXPECT_EQ(events_.reload_requests, 1);
  EXPECT_EQ(controller().browser_reloads, 0);
  EXPECT_THAT(controller().press({VK_F5}), ElementsAre(true));
  EXPECT_EQ(events_.reload_requests, 2);

  events_.shell_page_shown = false;
  EXPECT_THAT(controller().press({VK_F5}, 2), Each(false));
  EXPECT_EQ(events_.reload_requests, 3);
  EXPECT_EQ(controller().browser_reloads, 3);
}

// ---- The context menu's Reload --------------------------------------------------

struct MenuCase {
  const char* name;
  bool shell_page;            // the shell's page is in the view, else a site page
  bool shell_takes_reload;    // reload_requested answers true
  const wchar_t* chosen;      // the entry the user chooses in our menu ("": none)
  int asked;                  // reload_requested calls
  std::optional<std::wstring> runtime_runs;  // the command run; nullopt: the runtime's own menu
};

void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }

class ContextMenuReload : public EngineTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ContextMenuReload, OnTheShellsPageRetriesTheSiteLikeTheKeys) {
  const MenuCase& c = GetParam();
  open_window();
  if (c.shell_page) {
    engine_->load(1, "shell://localhost/sent-away");
    webview().navigate_through({L"about:blank"});
  }
  events_.shell_page_shown = c.shell_takes_reload;
  ASSERT_TRUE(webview().context_menu_requested);
  FakeContextMenuRequested args({L"back", L"forward", L"reload", L"saveAs", L"copy"});
  ASSERT_HRESULT_SUCCEEDED(webview().context_menu_requested->Invoke(&webview(), &args));
  std::optional<MenuAnswerer> user;
  if (c.shell_page) {
    // Nothing is shown inside the engine's event: the menu comes after it.
    EXPECT_EQ(args.deferral.completed, 0);
    user.emplace(c.chosen);
    pump_messages();
    user->finish();
    ASSERT_TRUE(user->seen);
    EXPECT_THAT(user->labels, ElementsAre(L"&back", L"&forward", L"&reload", L"&copy"));
    EXPECT_EQ(args.deferral.completed, 1);
  } else {
    EXPECT_EQ(args.deferrals, 0);
  }
  EXPECT_EQ(events_.reload_requests, c.asked);
  EXPECT_EQ(args.runtime_runs(), c.runtime_runs);
}

INSTANTIATE_TEST_SUITE_P(
    Menus, ContextMenuReload,
    ::testing::Values(
        MenuCase{"ReloadRetriesTheSite", true, true, L"&reload", 1, std::wstring()},
        MenuCase{"ReloadTheShellLeavesIsTheRuntimes", true, false, L"&reload", 1, std::wstring(L"reload")},
        MenuCase{"BackIsTheRuntimes", true, true, L"&back", 0, std::wstring(L"back")},
        MenuCase{"NothingChosenRunsNothing", true, true, L"", 0, std::wstring()},
        MenuCase{"ASitePageKeepsTheRuntimesMenu", false, true, L"", 0, std::nullopt}),
    [](const ::testing::TestParamInfo<MenuCase>& menu) { return std::string(menu.param.name); });

// ---- F11 and the page's element fullscreen -------------------------------------

class FullscreenTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    open_window();
    SetWindowPos(hwnd(), nullptr, 30, 40, 820, 640, SWP_NOZORDER);
    pump_messages();
    GetWindowRect(hwnd(), &framed_);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTONEAREST), &monitor));
    monitor_ = monitor.rcMonitor;
  }
  bool f11() {
    const auto handled = controller().press({VK_F11});
    pump_messages();
    return handled.size() == 1 && handled[0];
  }
  void page_fullscreen(bool on) {
    webview().change_fullscreen(on);
    pump_messages();
  }
  // Borderless over the monitor, or framed where it was.
  bool fullscreen() const {
    RECT now{};
    GetWindowRect(hwnd(), &now);
    return same_rect(now, monitor_) && (GetWindowLongPtrW(hwnd(), GWL_STYLE) & WS_CAPTION) == 0;
  }
  bool framed_as_before() const {
    RECT now{};
    GetWindowRect(hwnd(), &now);
    return same_rect(now, framed_) && (GetWindowLongPtrW(hwnd(), GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
  }

  RECT framed_{};
  RECT monitor_{};
};

TEST_F(FullscreenTest, F11MakesTheWindowFullscreenAndF11AgainRestoresIt) {
  EXPECT_TRUE(f11());
  EXPECT_TRUE(fullscreen());
  EXPECT_TRUE(same_rect(controller().bounds.back(), client_rect(hwnd())));
  EXPECT_TRUE(f11());
  EXPECT_TRUE(framed_as_before());
  EXPECT_TRUE(same_rect(controller().bounds.back(), client_rect(hwnd())));
  EXPECT_EQ(events_.reload_requests, 0);
}

TEST_F(FullscreenTest, AHeldF11TogglesOnce) {
  EXPECT_THAT(controller().press({VK_F11}, 4), Each(true));
  pump_messages();
  EXPECT_TRUE(fullscreen());
}

// The user's F11 outlasts a video's fullscreen: the video leaving keeps the
// window fullscreen, and F11 restores the placement from before either.
TEST_F(FullscreenTest, AVideoLeavingFullscreenKeepsTheUsersFullscreen) {
  ASSERT_TRUE(f11());
  page_fullscreen(true);
  EXPECT_TRUE(fullscreen());
  page_fullscreen(false);
  EXPECT_TRUE(fullscreen());
  EXPECT_TRUE(f11());
  EXPECT_TRUE(framed_as_before());
}

// F11 ends what the user sees as fullscreen, a video's too: framed again at
// once; the video then leaving changes nothing, and entering again is
// fullscreen again.
TEST_F(FullscreenTest, F11DuringAVideosFullscreenRestoresTheWindow) {
  page_fullscreen(true);
  ASSERT_TRUE(fullscreen());
  EXPECT_TRUE(f11());
  EXPECT_TRUE(framed_as_before());
  page_fullscreen(false);
  EXPECT_TRUE(framed_as_before());
  page_fullscreen(true);
  EXPECT_TRUE(fullscreen());
  page_fullscreen(false);
  EXPECT_TRUE(framed_as_before());
}

}  // namespace
}  // namespace velmor::wine_test
