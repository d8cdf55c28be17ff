#pragma once
// The dialog shown when no WebView2 runtime can be found, before the shell
// gives up.

#include <windows.h>
#include <commctrl.h>

namespace shell::webview2 {

// Microsoft's public download page for the runtime.
inline constexpr wchar_t kRuntimeDownloadAddress[] = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// The dialog as the system is asked to show it: title "Error", the error
// icon, one OK button, a clickable link to the download page.
TASKDIALOGCONFIG missing_runtime_dialog_config();

// The dialog's callback: a clicked link opens in the default browser.
HRESULT CALLBACK missing_runtime_dialog_callback(HWND dialog, UINT notification, WPARAM wparam, LPARAM lparam,
                                                 LONG_PTR reference);

// Shows the dialog and returns once it is closed. A dialog that cannot be
// shown is reported on stderr only: the caller fails either way.
void show_missing_runtime_dialog();

}  // namespace shell::webview2
