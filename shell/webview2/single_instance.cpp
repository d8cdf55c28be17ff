#include "shell/webview2/single_instance.h"

#include <cstdio>
#include <string>

#include "shell/platform/win/handles.h"
#include "shell/platform/win/text.h"
#include "shell/webview2/webview2_engine.h"

namespace shell::webview2 {
namespace {

// How long a second launch looks for the first one's window, which may
// still be being made.
constexpr int kFindAttempts = 50;
constexpr DWORD kFindInterval = 100;  // ms

// Held for the life of the process: while it exists, this one is Velmor.
win::KernelHandle& instance_mutex() {
  static win::KernelHandle mutex;
  return mutex;
}

}  // namespace

UINT present_message() {
  static const UINT message = RegisterWindowMessageW(L"VelmorShell.PresentWindow");
  return message;
}

void present_window(HWND window) {
  ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
  BringWindowToTop(window);
  SetForegroundWindow(window);
}

bool WebView2Engine::hand_over_to_running_instance(std::string_view application_id) {
  const std::wstring name = L"Local\\" + win::to_utf16(application_id);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  const DWORD error = GetLastError();
  if (mutex == nullptr) {
    // Another program holds an object of that name that we may not open:
    // start as before rather than not at all.
    std::fprintf(stderr, "%s\n", win::win32_error_text("cannot create the single-instance mutex", error).c_str());
    return false;
  }
  if (error != ERROR_ALREADY_EXISTS) {
    instance_mutex().reset(mutex);
    return false;
  }
  CloseHandle(mutex);
  for (int attempt = 0; attempt < kFindAttempts; ++attempt) {
    if (HWND running = FindWindowW(kBrowserWindowClass, nullptr); running != nullptr) {
      DWORD process = 0;
      GetWindowThreadProcessId(running, &process);
      // Windows lets the foreground process pass the foreground on; the
      // first instance then brings itself forward.
      if (process != 0 && !AllowSetForegroundWindow(process)) {
        std::fprintf(stderr, "%s\n", win::win32_error_text("AllowSetForegroundWindow failed", GetLastError()).c_str());
      }
      if (!PostMessageW(running, present_message(), 0, 0)) {
        std::fprintf(stderr, "%s\n", win::win32_error_text("cannot ask Velmor to show its window", GetLastError()).c_str());
      }
      return true;
    }
    Sleep(kFindInterval);
  }
  std::fprintf(stderr, "Velmor is already running, but its window was not found\n");
  return true;
}

}  // namespace shell::webview2
