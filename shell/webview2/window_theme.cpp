/*
 * Reads the user's apps theme from the registry, colours the title bar and background to match,
 * and recognises the broadcast sent when the theme may have changed. The functions share no state:
 * the dark flag from the registry read is what the two colouring functions take.
 */
#include "shell/webview2/window_theme.h"

#include <dwmapi.h>

#include <cwchar>

namespace shell::webview2 {

bool apps_use_dark_theme(HKEY root, const wchar_t* subkey) {
  DWORD value = 1;
  DWORD size = sizeof value;
  if (RegGetValueW(root, subkey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
    return false;
  }
  return value == 0;
}

HRESULT apply_title_bar_theme(HWND window, bool dark, SetWindowAttributeFunction set) {
  if (set == nullptr) set = DwmSetWindowAttribute;
  const BOOL value = dark ? TRUE : FALSE;
  HRESULT hr = set(window, kImmersiveDarkMode, &value, sizeof value);
  if (FAILED(hr)) hr = set(window, kImmersiveDarkModeBefore20H1, &value, sizeof value);
  return hr;
}

COLORREF window_background(bool dark) {
  // #202020, the window colour of Windows' own dark apps.
  return dark ? RGB(0x20, 0x20, 0x20) : GetSysColor(COLOR_WINDOW);
}

bool is_theme_change(UINT message, LPARAM lparam) {
  // The message can come without an area name, so a zero lparam is ruled out before it is read as
  // a string.
  if (message != WM_SETTINGCHANGE || lparam == 0) return false;
  return std::wcscmp(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorSet") == 0;
}

}  // namespace shell::webview2
