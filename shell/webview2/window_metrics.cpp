/*
 * Converts logical sizes to pixels and client sizes to window sizes, and sets the process's DPI
 * awareness. The DPI functions are looked up in the user32.dll already loaded, and each has a
 * fallback: AdjustWindowRectEx, a DPI of 96, or SetProcessDPIAware.
 */
#include "shell/webview2/window_metrics.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "shell/platform/win/library.h"

namespace shell::webview2 {
namespace {

// Callers must test the result for null before calling through it.
template <class Function>
Function user32_function(const char* name) {
  return win::Library::find_function<Function>(win::Library::already_loaded(L"user32.dll"), name);
}

using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using SetProcessDpiAwarenessContextFunction = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);

}  // namespace

// 1440 at 144 dpi gives 1440 * 144 / 96 = 2160. Halves round away from zero, so 1 at 144 dpi
// becomes 2.
int scale_for_dpi(double logical, UINT dpi) {
  return static_cast<int>(std::lround(logical * static_cast<double>(dpi) / kDefaultDpi));
}

SIZE outer_size_for_client(SIZE client, DWORD style, DWORD ex_style, UINT dpi) {
  static const auto adjust_for_dpi = user32_function<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
  RECT rect{0, 0, client.cx, client.cy};
  const BOOL adjusted = adjust_for_dpi != nullptr ? adjust_for_dpi(&rect, style, FALSE, ex_style, dpi)
                                                  : AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  if (!adjusted) return client;
  // The frame grows outwards from a client area at 0,0, so left and top can be negative: -8 to 808
  // is a width of 816.
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

UINT dpi_for_window(HWND window) {
  static const auto get_dpi = user32_function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (get_dpi == nullptr) return kDefaultDpi;
  const UINT dpi = get_dpi(window);
  // GetDpiForWindow returns 0 for an invalid window; the default keeps a zero scale out of later
  // sizes.
  return dpi != 0 ? dpi : kDefaultDpi;
}

void enable_per_monitor_dpi_awareness() {
  const auto set_context = user32_function<SetProcessDpiAwarenessContextFunction>("SetProcessDpiAwarenessContext");
  if (set_context != nullptr) {
    // Per monitor v2 (-4); per monitor v1 (-3) where v2 is not known (Wine).
    for (const std::intptr_t context : {-4, -3}) {
      // A failure other than access denied moves on to the next context, and after the last one to
      // the system-wide call.
      if (set_context(reinterpret_cast<DPI_AWARENESS_CONTEXT>(context))) return;
      // Already set for the process (by a manifest): that setting stands.
      if (GetLastError() == ERROR_ACCESS_DENIED) return;
    }
  }
  // Windows before 10 version 1703: system DPI awareness at least.
  SetProcessDPIAware();
}

}  // namespace shell::webview2
