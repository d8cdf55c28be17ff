#pragma once
// The answerers' search for what the code under test put on screen.

#include <windows.h>

#include <string_view>

namespace velmor::wine_test {

// A visible top-level window of this process with the window class
// `class_name` ("#32770" a dialog, "#32768" a popup menu); nullptr if none.
inline HWND find_own_window(std::wstring_view class_name) {
  struct Search {
    DWORD process;
    std::wstring_view class_name;
    HWND found;
  } search{GetCurrentProcessId(), class_name, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (owner != s->process || std::wstring_view(name) != s->class_name || !IsWindowVisible(window)) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace velmor::wine_test
