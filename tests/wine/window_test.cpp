// The native window's helpers under Wine: DPI sizes, the title bar theme,
// the window icon.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_engine.h"
#include "shell/platform/win/text.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/window_icon.h"
#include "shell/webview2/window_metrics.h"
#include "shell/webview2/window_theme.h"
#include "test_support.h"

namespace velmor::wine_test {
namespace {

// ---- Sizes ------------------------------------------------------------------------------

TEST(WindowMetrics, ScalesLogicalPixelsToTheDpi) {
  // The expected value is an int while the input is a double, so each row also fixes how a
  // fractional result is rounded.
  struct Case {
    double logical;
    UINT dpi;
    int physical;
  };
  // The factor is dpi / 96: 900 at 144 gives 900 * 1.5 = 1350. The two fractional rows pin
  // rounding to nearest, since cutting off would turn 1003.75 into 1003 and rounding up would turn
  // 1001.25 into 1002.
  const Case cases[] = {
      {1440, 144, 2160}, {900, 144, 1350}, {1024, 144, 1536}, {640, 144, 960}, {800, 96, 800},
      {801, 120, 1001},  // 1001.25
      {803, 120, 1004},  // 1003.75
      {1024, 192, 2048}, {0, 144, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(scale_for_dpi(c.logical, c.dpi), c.physical) << c.logical << " @ " << c.dpi;
}

TEST(WindowMetrics, OuterSizeGivesTheAskedClientArea) {
  // Checked against the window manager's own arithmetic: a window of the
  // computed outer size must have exactly the client size.
  const UINT dpi = GetDpiForSystem();
  // The 100 x 100 size is a placeholder, as the loop resizes the window for each case. Style and
  // extended style must match what outer_size_for_client is given below, or the two frames would
  // differ.
  HWND window = CreateWindowExW(0, L"STATIC", L"metrics", BrowserWindow::kStyle, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  for (const SIZE client : {SIZE{800, 600}, SIZE{1024, 640}, SIZE{333, 222}}) {
    const SIZE outer = outer_size_for_client(client, BrowserWindow::kStyle, 0, dpi);
    EXPECT_GT(outer.cx, client.cx);
    EXPECT_GT(outer.cy, client.cy);
    SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT area{};
    GetClientRect(window, &area);
    // GetClientRect puts the origin at 0,0, so right and bottom are the client width and height.
    EXPECT_EQ(area.right, client.cx);
    EXPECT_EQ(area.bottom, client.cy);
  }
  DestroyWindow(window);
}

// ---- Title bar theme ---------------------------------------------------------------

// A value AppsUseLightTheme under a private key, removed afterwards.
class ThemeKey {
 public:
  explicit ThemeKey(const std::wstring& name) : path_(L"Software\\VelmorWineTest\\" + name) {}
  // Removes the whole parent key, not just path_, so two instances must not be alive at the same
  // time.
  ~ThemeKey() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VelmorWineTest"); }
  // RegSetKeyValueW creates the key when it is absent, so no case needs create_empty() first.
  void set_dword(DWORD value) const {
    RegSetKeyValueW(HKEY_CURRENT_USER, path_.c_str(), L"AppsUseLightTheme", REG_DWORD, &value, sizeof value);
  }
  void set_string(const wchar_t* value) const {
    // A REG_SZ size is in bytes and includes the terminator: for L"0" it is (1 + 1) * 2 = 4.
    RegSetKeyValueW(HKEY_CURRENT_USER, path_.c_str(), L"AppsUseLightTheme", REG_SZ, value,
                    static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  }
  void create_empty() const {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    RegCloseKey(key);
  }
  const wchar_t* path() const { return path_.c_str(); }

 private:
  std::wstring path_;
};

TEST(WindowTheme, DarkOnlyWhenTheAppsThemeSaysSo) {
  struct Case {
    const char* what;
    std::function<void(const ThemeKey&)> prepare;
    bool dark;
  };
  const Case cases[] = {
      {"0: dark", [](const ThemeKey& key) { key.set_dword(0); }, true},
      {"1: light", [](const ThemeKey& key) { key.set_dword(1); }, false},
      {"no value", [](const ThemeKey& key) { key.create_empty(); }, false},
      {"no key", [](const ThemeKey&) {}, false},
      {"a string \"0\"", [](const ThemeKey& key) { key.set_string(L"0"); }, false},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so the destructor has wiped the previous case's value by the time
    // the next one starts. The "no key" case depends on that.
    const ThemeKey key(L"theme-" + std::to_wstring(GetCurrentProcessId()));
    c.prepare(key);
    EXPECT_EQ(apps_use_dark_theme(HKEY_CURRENT_USER, key.path()), c.dark) << c.what;
  }
}

struct AttributeCall {
  HWND window;
  DWORD attribute;
  BOOL value;
  DWORD size;
};
// Globals, because record_attribute is a plain function and can carry no state of its own. The
// test clears them before each call it examines.
std::vector<AttributeCall> attribute_calls;
HRESULT attribute_answer_20 = S_OK;

HRESULT WINAPI record_attribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  // The value is copied out during the call, as the pointer belongs to the caller and may not
  // outlive it.
  attribute_calls.push_back({window, attribute, *static_cast<const BOOL*>(value), size});
  return attribute == 20 ? attribute_answer_20 : S_OK;
}

TEST(WindowTheme, AsksForTheImmersiveDarkModeAttribute) {
  // A made-up handle is enough here: the fake only records it and no window function receives it.
  const auto hwnd = reinterpret_cast<HWND>(0x1234);
  attribute_calls.clear();
  attribute_answer_20 = S_OK;
  EXPECT_EQ(apply_title_bar_theme(hwnd, true, record_attribute), S_OK);
  ASSERT_EQ(attribute_calls.size(), 1u);
  EXPECT_EQ(attribute_calls[0].window, hwnd);
  EXPECT_EQ(attribute_calls[0].attribute, 20u);
  EXPECT_EQ(attribute_calls[0].value, TRUE);
  EXPECT_EQ(attribute_calls[0].size, sizeof(BOOL));

  // Windows 10 before 20H1 refuses 20 and knows the switch as 19.
  attribute_calls.clear();
  // With 20 refused, the fake still answers S_OK for 19, so the overall S_OK shows that the second
  // attempt's result is the one returned.
  attribute_answer_20 = E_INVALIDARG;
  EXPECT_EQ(apply_title_bar_theme(hwnd, false, record_attribute), S_OK);
  ASSERT_EQ(attribute_calls.size(), 2u);
  EXPECT_EQ(attribute_calls[0].attribute, 20u);
  EXPECT_EQ(attribute_calls[1].attribute, 19u);
  EXPECT_EQ(attribute_calls[1].value, FALSE);
}

TEST(WindowTheme, OnlyTheColourSchemeBroadcastCounts) {
  const wchar_t colours[] = L"ImmersiveColorSet";
  const wchar_t policy[] = L"Policy";
  EXPECT_TRUE(is_theme_change(WM_SETTINGCHANGE, reinterpret_cast<LPARAM>(colours)));
  EXPECT_FALSE(is_theme_change(WM_SETTINGCHANGE, reinterpret_cast<LPARAM>(policy)));
  // WM_SETTINGCHANGE may come with no area name at all, so a zero LPARAM must be refused without
  // being read as a string.
  EXPECT_FALSE(is_theme_change(WM_SETTINGCHANGE, 0));
  EXPECT_FALSE(is_theme_change(WM_SYSCOLORCHANGE, reinterpret_cast<LPARAM>(colours)));
}

// ---- Window icon ---------------------------------------------------------------------

// The icon's colour bitmap read back as top-down BGRA.
std::vector<std::uint8_t> icon_pixels(HICON icon, int width, int height) {
  // GetIconInfo hands out new bitmaps that the caller owns, hence the two DeleteObject calls
  // below.
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {};
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = width;
  // A negative height asks for rows from the top down; a positive one would return them bottom
  // first and break the comparison by index.
  format.bmiHeader.biHeight = -height;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, info.hbmColor, 0, height, pixels.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  // A partial read gives an empty vector, which the caller's size assertion turns into a failure.
  if (rows != height) return {};
  return pixels;
}

TEST(WindowIcon, KeepsRowOrderColoursAndAlpha) {
  // 32 x 32 RGBA: each pixel distinct in every channel.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Pixel x = 1, y = 2 becomes 8, 16, 199, 130. Column 0 has alpha 0 but keeps its colours, so
      // multiplying colours by alpha would be noticed.
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8),
                               static_cast<std::uint8_t>(200 - x), static_cast<std::uint8_t>(x == 0 ? 0 : 128 + y)});
    }
  }
  auto icon = make_window_icon(shell::WindowIcon{32, 32, rgba});
  ASSERT_TRUE(icon) << icon.error().message;
  const auto bgra = icon_pixels(icon.value().get(), 32, 32);
  ASSERT_EQ(bgra.size(), rgba.size());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    // Red and blue trade places between RGBA and BGRA while green and alpha stay. ASSERT stops at
    // the first wrong pixel instead of printing up to 1024 of them.
    ASSERT_EQ(bgra[i + 0], rgba[i + 2]) << "pixel " << i / 4;
    ASSERT_EQ(bgra[i + 1], rgba[i + 1]) << "pixel " << i / 4;
    ASSERT_EQ(bgra[i + 2], rgba[i + 0]) << "pixel " << i / 4;
    ASSERT_EQ(bgra[i + 3], rgba[i + 3]) << "pixel " << i / 4;
  }
}

TEST(WindowIcon, RefusesATableOfTheWrongSize) {
  // One byte short: 4095 where 32 * 32 * 4 = 4096 are needed.
  const std::vector<std::uint8_t> short_table(32 * 32 * 4 - 1, 0);
  EXPECT_FALSE(make_window_icon(shell::WindowIcon{32, 32, short_table}));
  // An empty table does match 0 * 0 * 4 = 0 bytes, so the length check alone would let this
  // through; a zero size must be refused for itself.
  EXPECT_FALSE(make_window_icon(shell::WindowIcon{0, 0, {}}));
}

}  // namespace
}  // namespace velmor::wine_test
