#pragma once
// The backend's notes on stderr: what failed without ending anything.

#include <windows.h>

#include <cstdio>
#include <string>

#include "shell/platform/win/text.h"

namespace shell::webview2 {

inline void log_failure(const std::string& text) {
  std::fprintf(stderr, "webview2: %s\n", text.c_str());
  std::fflush(stderr);
}

// For calls whose failure leaves the window usable: noted, not fatal.
inline void log_if_failed(HRESULT hr, const char* what) {
  if (FAILED(hr)) log_failure(win::hresult_text(what, hr));
}

}  // namespace shell::webview2
