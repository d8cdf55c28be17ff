// The window at 150 % (144 dpi): runs in a prefix of its own whose screen
// DPI is 144, on a screen large enough for the window.
#include <gtest/gtest.h>

#include "shell/webview2/browser_window.h"
#include "shell/webview2/window_metrics.h"
#include "test_support.h"

namespace velmor::wine_test {
namespace {

using namespace shell::webview2;

SIZE client_size(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return {rect.right, rect.bottom};
}

TEST(WindowAt144Dpi, SizesAreLogicalPixelsScaledByTheDpi) {
  enable_per_monitor_dpi_awareness();
  shell::WindowSettings settings;
  settings.label = "main";
  settings.title = "Velmor";
  settings.width = 1440;
  settings.height = 900;
  settings.min_width = 1024;
  settings.min_height = 640;
  BrowserWindow window(settings, std::nullopt, {});
  ASSERT_TRUE(window.create_window());
  HWND hwnd = window.hwnd();
  ASSERT_EQ(dpi_for_window(hwnd), 144u) << "the prefix is not at 144 dpi";

  // 1440 x 900 logical -> 2160 x 1350 client pixels.
  EXPECT_EQ(client_size(hwnd).cx, 2160);
  EXPECT_EQ(client_size(hwnd).cy, 1350);
  // The frame is the one drawn at 144 dpi.
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  const SIZE expected = outer_size_for_client({2160, 1350}, BrowserWindow::kStyle, 0, 144);
  EXPECT_EQ(outer.right - outer.left, expected.cx);
  EXPECT_EQ(outer.bottom - outer.top, expected.cy);

  // The minimum, 1024 x 640 logical, is 1536 x 960 client pixels.
  MINMAXINFO limits{};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  const SIZE minimum = outer_size_for_client({1536, 960}, BrowserWindow::kStyle, 0, 144);
  EXPECT_EQ(limits.ptMinTrackSize.x, minimum.cx);
  EXPECT_EQ(limits.ptMinTrackSize.y, minimum.cy);
  SetWindowPos(hwnd, nullptr, 0, 0, 200, 200, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(client_size(hwnd).cx, 1536);
  EXPECT_EQ(client_size(hwnd).cy, 960);
}

}  // namespace
}  // namespace velmor::wine_test
