/*
 * Puts the dark window colour in the variable that new web views read for their background, or
 * removes it for light.
 */
#include "shell/webview2/view_background.h"

#include <cstdio>
#include <optional>

#include "shell/webview2/window_theme.h"

namespace shell::webview2 {

std::wstring default_background_value(COLORREF colour) {
  wchar_t text[9] = {};
  // RGB(32, 33, 36) gives FF202124; eight digits and the terminator fill the nine elements.
  std::swprintf(text, 9, L"FF%02X%02X%02X", GetRValue(colour), GetGValue(colour), GetBValue(colour));
  return text;
}

void prepare_default_background(bool dark) {
  // Only ever touched from the loop thread.
  static const bool set_elsewhere = GetEnvironmentVariableW(kDefaultBackgroundVariable, nullptr, 0) > 0;
  // Tested once, before the first write: a later test would find our own value.
  if (set_elsewhere) return;
  if (dark) {
    SetEnvironmentVariableW(kDefaultBackgroundVariable, default_background_value(window_background(true)).c_str());
  } else {
    // A null value deletes the variable, so an earlier dark value does not linger.
    SetEnvironmentVariableW(kDefaultBackgroundVariable, nullptr);
  }
}

}  // namespace shell::webview2
