// Two processes, one Velmor: the single-instance hand-over between real
// processes under Wine.
//   single_instance_probe first <ready-file>
//       claims the identifier (must be the first), opens the shell's real
//       window, minimises it, writes <ready-file>, and waits up to 20 s for
//       the window to be shown again: exit 0 when it was, 3 when not.
//   single_instance_probe second
//       must find the first and hand over: exit 0, without a window.
#include <windows.h>

#include <cstdio>
#include <string>

#include "shell/webview2/browser_window.h"
#include "shell/webview2/webview2_engine.h"
#include "silent_events.h"

namespace {

constexpr char kApplicationId[] = "io.velmor.single-instance-test";
constexpr DWORD kWaitForPresent = 20000;  // ms

// Handles this thread's messages until `done` or `limit` ms have passed.
template <class Done>
bool pump_until(Done done, DWORD limit) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    if (GetTickCount() - start >= limit) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  }
}

int first(const std::wstring& ready_file) {
  static velmor::wine_test::SilentEvents events;
  shell::webview2::WebView2Engine engine;
  if (auto initialised = engine.initialize(events); !initialised) return 1;
  if (engine.hand_over_to_running_instance(kApplicationId)) {
    std::fprintf(stderr, "first: another instance already runs\n");
    return 1;
  }
  shell::WindowSettings settings;
  settings.label = "main";
  settings.title = "Velmor single instance";
  settings.width = 640;
  settings.height = 480;
  shell::webview2::BrowserWindow window(settings, std::nullopt, {});
  if (auto created = window.create_window(); !created) {
    std::fprintf(stderr, "first: %s\n", created.error().message.c_str());
    return 1;
  }
  ShowWindow(window.hwnd(), SW_MINIMIZE);
  pump_until([&] { return IsIconic(window.hwnd()) != FALSE; }, 5000);
  if (!IsIconic(window.hwnd())) {
    std::fprintf(stderr, "first: the window did not minimise\n");
    return 1;
  }
  HANDLE ready = CreateFileW(ready_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(ready);

  if (pump_until([&] { return !IsIconic(window.hwnd()) && IsWindowVisible(window.hwnd()); }, kWaitForPresent)) {
    std::printf("presented\n");
    return 0;
  }
  std::fprintf(stderr, "first: the window was not shown again\n");
  return 3;
}

int second() {
  static velmor::wine_test::SilentEvents events;
  shell::webview2::WebView2Engine engine;
  if (auto initialised = engine.initialize(events); !initialised) return 1;
  if (!engine.hand_over_to_running_instance(kApplicationId)) {
    std::fprintf(stderr, "second: no running instance found\n");
    return 2;
  }
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::wstring mode = __argc > 1 ? __wargv[1] : L"";
  if (mode == L"first" && __argc == 3) return first(__wargv[2]);
  if (mode == L"second") return second();
  std::fprintf(stderr, "usage: single_instance_probe first <ready-file> | second\n");
  return 2;
}
