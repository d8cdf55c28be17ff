/*
 * Carries closures to the thread that called create, as messages to a window that is never shown.
 * post puts the closure on the heap and its address in lParam; window_proc, called from that
 * thread's message loop, takes it back, runs it and frees it. The destructor frees what is still
 * queued.
 */
#include "shell/webview2/loop_dispatcher.h"

#include <memory>

#include "shell/platform/win/text.h"

namespace shell::webview2 {
namespace {

constexpr wchar_t kDispatcherClass[] = L"VelmorShellDispatcher";
constexpr UINT kRunTaskMessage = WM_APP + 1;

}  // namespace

Result<LoopDispatcher> LoopDispatcher::create() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kDispatcherClass;
  // A second dispatcher in the process finds the class registered already and shares it.
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Error{win::win32_error_text("RegisterClassExW failed", GetLastError())};
  }
  HWND window = CreateWindowExW(0, kDispatcherClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return Error{win::win32_error_text("cannot create the loop's message window", GetLastError())};
  return LoopDispatcher(window);
}

LoopDispatcher::~LoopDispatcher() {
  if (window_ == nullptr) return;
  // Tasks still queued are dropped, not run.
  MSG message;
  // Must come before DestroyWindow, which discards the window's queued messages and would leak
  // their closures.
  while (PeekMessageW(&message, window_, kRunTaskMessage, kRunTaskMessage, PM_REMOVE)) {
    delete reinterpret_cast<std::function<void()>*>(message.lParam);
  }
  DestroyWindow(window_);
}

bool LoopDispatcher::post(std::function<void()> task) const {
  auto boxed = std::make_unique<std::function<void()>>(std::move(task));
  // On failure boxed still owns the closure and frees it. On success the loop may already have run
  // and deleted it, so nothing may touch it after this call.
  if (!PostMessageW(window_, kRunTaskMessage, 0, reinterpret_cast<LPARAM>(boxed.get()))) return false;
  boxed.release();  // owned by the message now
  return true;
}

LRESULT CALLBACK LoopDispatcher::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTaskMessage) {
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace shell::webview2
