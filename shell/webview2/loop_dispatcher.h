#pragma once
// Runs closures on the event-loop thread, posted from any thread.

#include <windows.h>

#include <functional>
#include <utility>

#include "shell/core/result.h"

namespace shell::webview2 {

// A message-only window whose messages carry the closures.
class LoopDispatcher {
 public:
  static Result<LoopDispatcher> create();
  LoopDispatcher(LoopDispatcher&& other) noexcept : window_(std::exchange(other.window_, nullptr)) {}
  LoopDispatcher(const LoopDispatcher&) = delete;
  LoopDispatcher& operator=(const LoopDispatcher&) = delete;
  ~LoopDispatcher();

  // Queues `task`; false when it could not be queued. Any thread.
  bool post(std::function<void()> task) const;

 private:
  explicit LoopDispatcher(HWND window) : window_(window) {}
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HWND window_;
};

}  // namespace shell::webview2
