#include "shell/webview2/keys.h"

#include "shell/webview2/browser_window.h"

namespace shell::webview2 {

HRESULT configure_keys(const BrowserWindow& window, ICoreWebView2Settings& settings) {
  const BOOL zoom = window.settings().zoom_hotkeys_enabled ? TRUE : FALSE;
  HRESULT hr = settings.put_IsZoomControlEnabled(zoom);
  if (FAILED(hr)) return hr;
  // Older runtimes have no pinch zoom setting (nor pinch zoom to speak of).
  if (auto settings5 = ComPtr<ICoreWebView2Settings>::retain(&settings).query<ICoreWebView2Settings5>()) {
    hr = settings5->put_IsPinchZoomEnabled(zoom);
  }
  return hr;
}

}  // namespace shell::webview2
