#pragma once
// Logical (96-dpi) sizes to physical pixels, and client to window sizes,
// per monitor DPI. The newer user32 functions are looked up at run time so
// that the program still starts where they are missing.

#include <windows.h>

namespace shell::webview2 {

inline constexpr UINT kDefaultDpi = 96;

// `logical` device-independent pixels at `dpi`, rounded to the nearest pixel.
int scale_for_dpi(double logical, UINT dpi);

// The window (outer) size whose client area is `client`, for a window with
// these styles and no menu at `dpi`. Where AdjustWindowRectExForDpi is
// missing, the frame is measured at the system DPI.
SIZE outer_size_for_client(SIZE client, DWORD style, DWORD ex_style, UINT dpi);

// The DPI of the monitor the window is on, as the window sees it; 96 where
// GetDpiForWindow is missing.
UINT dpi_for_window(HWND window);

// Makes the process per-monitor DPI aware (v2), or system aware where that
// is not available. Called once before the first window.
void enable_per_monitor_dpi_awareness();

}  // namespace shell::webview2
