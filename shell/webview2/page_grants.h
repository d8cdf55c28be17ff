#pragma once
// What a view's pages ask of WebView2 besides navigation — permissions,
// downloads, certificate errors, basic authentication, script dialogs —
// turned into EngineEvents, and the core's answers into WebView2's.

#include <windows.h>

#include <functional>

#include "shell/app/engine.h"
#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

struct PageGrantTarget {
  EngineEvents* events = nullptr;
  WindowId id = 0;
  // Runs a task after the current engine event (dialogs are shown there).
  std::function<bool(std::function<void()>)> post;
};

// Subscribes to every request the runtime offers; events a runtime is too
// old for are left to its defaults, except the script dialogs, which are
// switched off. Fails only when a subscription the runtime offers fails.
HRESULT subscribe_page_grants(ICoreWebView2& view, HWND window, const PageGrantTarget& target);

}  // namespace shell::webview2
