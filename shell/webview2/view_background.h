#pragma once
// The web view's background before its first page: the runtime reads its
// default from the process's environment when a view is made, which is the
// documented way to keep a dark view from flashing white between its
// creation and the first put_DefaultBackgroundColor.

#include <windows.h>

#include <string>

namespace shell::webview2 {

inline constexpr wchar_t kDefaultBackgroundVariable[] = L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR";

// The variable's value for an opaque `colour`: eight hex digits, alpha
// first (fewer digits would mean a transparent colour).
std::wstring default_background_value(COLORREF colour);

// Before an environment is created: the dark window colour for the views to
// come (dark), or nothing (light). A value that was already set when the
// process first got here is someone else's choice and is left alone.
void prepare_default_background(bool dark);

}  // namespace shell::webview2
