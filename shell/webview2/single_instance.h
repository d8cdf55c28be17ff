#pragma once
// One Velmor per user on Windows: a named mutex in the user's session
// ("Local\" + application identifier) tells a second launch that one runs;
// that one's window is found by its class and asked, by a registered window
// message, to show itself.

#include <windows.h>

namespace shell::webview2 {

// The class of the shell's top-level windows.
inline constexpr wchar_t kBrowserWindowClass[] = L"VelmorShellWindow";

// The message that asks a running instance's window to present itself.
UINT present_message();

// Shows `window` restored from minimised and brings it to the front (the
// asking process has allowed this process to take the foreground).
void present_window(HWND window);

}  // namespace shell::webview2
