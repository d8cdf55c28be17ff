#include "shell/webview2/keys.h"

#include <optional>

#include "shell/policy/keys.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/log.h"

namespace shell::webview2 {
namespace {

using policy::Key;
using policy::KeyAction;

// Virtual keys are the same whatever the layout for letters: 'R' is where R
// is on the keyboard's Latin layout, so Ctrl+R works with any layout active.
std::optional<Key> table_key(UINT virtual_key) {
  switch (virtual_key) {
    case VK_F3: return Key::kF3;
    case VK_F5: return Key::kF5;
    case VK_F6: return Key::kF6;
    case VK_F11: return Key::kF11;
    case VK_LEFT: return Key::kLeft;
    case VK_RIGHT: return Key::kRight;
    case 'F': return Key::kLetterF;
    case 'G': return Key::kLetterG;
    case 'P': return Key::kLetterP;
    case 'R': return Key::kLetterR;
    case 'Y': return Key::kLetterY;
    case 'Z': return Key::kLetterZ;
    case VK_BROWSER_BACK: return Key::kBrowserBack;
    case VK_BROWSER_FORWARD: return Key::kBrowserForward;
    case VK_BROWSER_REFRESH: return Key::kBrowserRefresh;
    case VK_BROWSER_SEARCH: return Key::kBrowserSearch;
    default: return std::nullopt;
  }
}

bool held(int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; }

// The modifiers as they were when the key's message was posted: the event
// runs on the window's thread, whose key state follows its input messages.
policy::Modifiers current_modifiers() {
  return {.control = held(VK_CONTROL),
          .shift = held(VK_SHIFT),
          .alt = held(VK_MENU),
          .super = held(VK_LWIN) || held(VK_RWIN)};
}

// True when the shell did what the key asks, and the runtime is to do
// nothing with it.
bool perform(BrowserWindow& window, KeyAction action) {
  switch (action) {
    case KeyAction::kReload:
    case KeyAction::kReloadBypassingCache: {
      const EngineTarget& target = window.hooks().target;
      return target.events != nullptr && target.events->reload_requested(target.id);
    }
    case KeyAction::kToggleFullscreen: {
      // After the event: the runtime's browser process waits while it runs.
      BrowserWindow* owner = &window;
      const EngineTarget& target = window.hooks().target;
      if (!target.post || !target.post([owner] { owner->toggle_fullscreen(); })) window.toggle_fullscreen();
      return true;
    }
    default:
      // History, find, print, editing: the runtime's own keys do them.
      return false;
  }
}

HRESULT on_key(BrowserWindow& window, ICoreWebView2AcceleratorKeyPressedEventArgs& args) {
  KeyEventKind kind = KeyEventKind::kKeyDown;
  UINT virtual_key = 0;
  PhysicalKeyStatus status{};
  HRESULT hr = args.get_KeyEventKind(&kind);
  if (SUCCEEDED(hr)) hr = args.get_VirtualKey(&virtual_key);
  if (SUCCEEDED(hr)) hr = args.get_PhysicalKeyStatus(&status);
  if (FAILED(hr)) {
    log_if_failed(hr, "cannot read a key");
    return S_OK;  // the runtime's, then
  }
  KeyState& keys = window.keys();
  if (kind == KeyEventKind::kKeyUp || kind == KeyEventKind::kSystemKeyUp) {
    if (keys.taken == virtual_key) keys.taken = 0;
    return S_OK;
  }
  if (status.was_key_down != FALSE) {
    // Auto-repeat: the first press decided.
    return keys.taken == virtual_key ? args.put_Handled(TRUE) : S_OK;
  }
  keys.taken = 0;
  const auto key = table_key(virtual_key);
  if (!key) return S_OK;
  const auto action = policy::key_action({*key, current_modifiers()});
  if (!action || !perform(window, *action)) return S_OK;
  keys.taken = virtual_key;
  return args.put_Handled(TRUE);
}

}  // namespace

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

HRESULT subscribe_keys(BrowserWindow& window) {
  auto pressed = make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
      [&window](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
        return args != nullptr ? on_key(window, *args) : S_OK;
      });
  if (!pressed) return E_OUTOFMEMORY;
  EventRegistrationToken token{};
  log_if_failed(window.controller()->add_AcceleratorKeyPressed(pressed.get(), &token),
                "cannot follow the browser keys");
  return S_OK;
}

}  // namespace shell::webview2
