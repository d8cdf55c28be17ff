#pragma once
// Permissions on WebView2 (PermissionRequested): the args' Uri is the
// requesting document's (a frame's own for a frame), judged by the shell.
#include <windows.h>

#include <functional>
#include <string>

namespace shell::webview2 {

class BrowserWindow;

// Asks the user the shell's question for a request it leaves to them; true
// allows. The shell's own dialog unless a test puts its own in place
// (empty: the dialog again).
using PermissionPrompt = std::function<bool(HWND owner, const std::wstring& question)>;
void set_permission_prompt(PermissionPrompt prompt);

// Nothing is subscribed for a window without an engine to report to.
HRESULT subscribe_permissions(BrowserWindow& window);

}  // namespace shell::webview2
