#pragma once
// The browser keys on WebView2. The runtime binds reload, history, find and
// print itself (AreBrowserAcceleratorKeysEnabled stays on); zoom, by keys,
// wheel or pinch, only with the zoom keys setting. The controller's
// AcceleratorKeyPressed, raised before the runtime acts on a key, takes
// from it only what the shell does differently (shell/policy/keys.h):
//
//   key                              shell's answer           the runtime
//   reload keys, shell's own page    reload_requested: true   held off (Handled): the site is retried
//   reload keys, any other page      reload_requested: false  reloads, as ever
//   F11                              the window fullscreen    held off
//   any other key                    —                        its own, as ever
//
// A key held down repeats: its first press counts, and the repeats of a key
// the shell took stay the shell's (a held F5 on the shell's page retries
// once, and never reloads that page in between).

#include <windows.h>

#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

class BrowserWindow;

// The key the shell took and which has not been released since (a virtual
// key; 0: none).
struct KeyState {
  UINT taken = 0;
};

HRESULT configure_keys(const BrowserWindow& window, ICoreWebView2Settings& settings);

// AcceleratorKeyPressed. Without it (a refused subscription, logged) the
// runtime keeps every key: reload reloads the shell's page, F11 does nothing.
HRESULT subscribe_keys(BrowserWindow& window);

}  // namespace shell::webview2
