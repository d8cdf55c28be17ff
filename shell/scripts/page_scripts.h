#pragma once
// Scripts the shell injects into pages (the .js files beside this header,
// embedded at build time by tools/embed/embed_text.py). Each one acts in the
// top-level document only and does nothing in frames, where WebView2 injects
// them as well.

#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace shell::scripts {

// How bridge.js reaches the native side.
enum class Transport {
  // WebKitGTK: window.webkit.messageHandlers.velmor.postMessage(text) returns
  // a promise of the reply's JSON text.
  kWebkit,
  // WebView2: window.chrome.webview.postMessage(text); replies come back as
  // "message" events whose data is the reply object.
  kWebview2,
};

// bridge.js with the run key and transport filled in. The key must be 32
// hexadecimal digits (as shell::bridge::generate_run_key() makes them), so
// that it can never end the string literal it is put in.
shell::Result<std::string> bridge_script(std::string_view run_key, Transport transport);

// bridge.js as written, with its placeholders.
std::string_view bridge_script_template();

// The external opener's click interceptor (link_interceptor.js).
std::string_view link_interceptor_script();

// Window drag regions (drag_region.js).
std::string_view drag_region_script();

// Not for the site's pages: the countdown line of the shell's own pages
// (countdown.js), which they carry in their markup.
std::string_view countdown_script();

// Placeholders in bridge.js, each present exactly once.
inline constexpr std::string_view kRunKeyPlaceholder = "@VELMOR_RUN_KEY@";
inline constexpr std::string_view kTransportPlaceholder = "@VELMOR_TRANSPORT@";

}  // namespace shell::scripts
