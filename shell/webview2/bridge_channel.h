#pragma once
// The bridge's channel on WebView2: WebMessageReceived (strings only) in,
// PostWebMessageAsJson out, and scripts run in the page. The document-start
// scripts are BrowserWindow's (loads wait until the engine confirmed them).

#include <windows.h>

#include <string>

namespace shell::webview2 {

class BrowserWindow;

HRESULT subscribe_bridge_channel(BrowserWindow& window);
// Sends a JSON message to the page.
void post_json(BrowserWindow& window, const std::string& json);
// Runs a script now, result discarded; without a view it is dropped.
void execute_script(BrowserWindow& window, const std::string& source);

}  // namespace shell::webview2
