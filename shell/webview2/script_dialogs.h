#pragma once
// Script dialogs on WebView2 (ScriptDialogOpening, with the runtime's own
// dialogs off): alert, confirm, prompt and beforeunload, judged by the shell
// and shown by script_dialog_window.cpp.
#include <windows.h>

namespace shell::webview2 {

class BrowserWindow;

// Nothing is subscribed for a window without an engine to report to.
HRESULT subscribe_script_dialogs(BrowserWindow& window);

}  // namespace shell::webview2
