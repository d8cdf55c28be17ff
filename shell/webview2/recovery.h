#pragma once
// Recovery in the Windows engine: failed loads and processes as the shell
// classifies them, delayed tasks, and the system's notice that the network
// changed.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/core/result.h"
#include "shell/policy/load_failure.h"

#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

enum class ProcessLoss {
  kNone,      // a helper process (GPU, utility, …): the runtime restarts it
  kRenderer,  // the page's process: reload the page
  kBrowser,   // the whole engine: the view is closed and must be made again
};

class BrowserWindow;

// What a ProcessFailed of `kind` means for the window's page. An
// unresponsive renderer is not lost (see RendererWatch).
ProcessLoss process_loss(ProcessFailedKind kind);

// RENDER_PROCESS_UNRESPONSIVE is raised again and again (about every 15 s)
// for as long as the renderer stays unresponsive, and a busy system is one
// cause: the first reports are only noted. Only a renderer that has stayed
// unresponsive through kReportsBeforeReload reports in a row (about a
// minute), with no sign of life from the page in between, is reloaded.
struct RendererWatch {
  static constexpr int kReportsBeforeReload = 4;
  int unresponsive_reports = 0;
};

// A failed top-level navigation as the shell classifies it. `http_status` is
// the answer's status when the runtime names one (0 when none came): an
// error answer the runtime would not show had nothing to show.
policy::LoadFailure load_failure(WebErrorStatus status, int http_status = 0);

// ProcessFailed → hooks.process_failed (the engine recovers after the event).
HRESULT subscribe_recovery(BrowserWindow& window);

// Calls `changed` (on a thread-pool thread) each time the system's IP
// addresses change: NotifyAddrChange, the one network notice mingw-w64's
// headers and every Windows version have without a COM apartment of its own.
class NetworkWatch {
 public:
  static std::unique_ptr<NetworkWatch> start(std::function<void()> changed);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

 private:
  explicit NetworkWatch(std::function<void()> changed) : changed_(std::move(changed)) {}
  bool arm();
  static void CALLBACK on_signal(void* self, BOOLEAN timed_out);

  std::function<void()> changed_;
  HANDLE event_ = nullptr;
  HANDLE wait_ = nullptr;
  OVERLAPPED overlapped_{};
  HANDLE notify_handle_ = nullptr;
};

}  // namespace shell::webview2
