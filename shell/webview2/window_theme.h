#pragma once
// A title bar and first paint that follow the user's light or dark apps
// theme (Settings > Personalisation > Colours), for windows whose theme
// follows the system.

#include <windows.h>

namespace shell::webview2 {

// Where Windows keeps the choice: DWORD AppsUseLightTheme, 0 = dark.
inline constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// True when the apps theme under root\subkey is dark. A missing key or value
// (Windows before 10 1809), or a value of another type, means light.
bool apps_use_dark_theme(HKEY root = HKEY_CURRENT_USER, const wchar_t* subkey = kPersonalizeKey);

// DwmSetWindowAttribute's shape, so that tests can watch the calls.
using SetWindowAttributeFunction = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// DWMWA_USE_IMMERSIVE_DARK_MODE: 20 from Windows 10 20H1 (build 19041)
// on; builds 17763 to 18363 know the same switch as 19.
inline constexpr DWORD kImmersiveDarkMode = 20;
inline constexpr DWORD kImmersiveDarkModeBefore20H1 = 19;

// Asks the window manager for a dark (or light) title bar. Returns the last
// attempt's result; older systems refuse both attributes and keep the light
// frame, which is harmless. `set` defaults to dwmapi's function.
HRESULT apply_title_bar_theme(HWND window, bool dark, SetWindowAttributeFunction set = nullptr);

// The colour behind the page until it paints: the dark theme's window
// colour, or the system's window colour.
COLORREF window_background(bool dark);

// A broadcast that the apps theme may have changed: WM_SETTINGCHANGE with
// the "ImmersiveColorSet" area.
bool is_theme_change(UINT message, LPARAM lparam);

}  // namespace shell::webview2
