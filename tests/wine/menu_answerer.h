#pragma once
// Answers the next popup menu this process shows, from a thread of its own,
// as a user at the keyboard would: reads its entries, then moves down to the
// one asked for and presses Enter, or presses Escape. Whatever menu comes
// is answered, so a wrong one fails the test's checks instead of waiting.

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "own_window.h"

namespace velmor::wine_test {

class MenuAnswerer {
 public:
  // `choose`: the label of the entry to choose; empty: none (Escape).
  explicit MenuAnswerer(std::wstring choose) : choose_(std::move(choose)) {
    thread_ = std::thread([this] { answer(); });
  }
  ~MenuAnswerer() { finish(); }
  MenuAnswerer(const MenuAnswerer&) = delete;
  MenuAnswerer& operator=(const MenuAnswerer&) = delete;

  void finish() {
    if (thread_.joinable()) thread_.join();
  }
  bool seen = false;
  std::vector<std::wstring> labels;  // the menu's entries, top to bottom

 private:
  static constexpr UINT kGetMenu = 0x01E1;  // MN_GETHMENU

  static HWND find_menu() { return find_own_window(L"#32768"); }

  void key(HWND menu, WPARAM virtual_key) const {
    PostMessageW(menu, WM_KEYDOWN, virtual_key, 1);
    PostMessageW(menu, WM_KEYUP, virtual_key, 1 | (1u << 30) | (1u << 31));
  }

  void answer() {
    HWND window = nullptr;
    for (int waited = 0; waited < 200 && window == nullptr; ++waited) {
      Sleep(50);
      window = find_menu();
    }
    if (window == nullptr) return;
    seen = true;
    const auto menu = reinterpret_cast<HMENU>(SendMessageW(window, kGetMenu, 0, 0));
    const int count = menu != nullptr ? GetMenuItemCount(menu) : 0;
    int chosen = -1;
    for (int i = 0; i < count; ++i) {
      wchar_t text[128] = {};
      GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
      labels.emplace_back(text);
      if (!choose_.empty() && labels.back() == choose_) chosen = i;
    }
    if (chosen < 0) {
      key(window, VK_ESCAPE);
      return;
    }
    for (int i = 0; i <= chosen; ++i) key(window, VK_DOWN);
    key(window, VK_RETURN);
  }

  std::wstring choose_;
  std::thread thread_;
};

}  // namespace velmor::wine_test
