#include "shell/webview2/recovery.h"

#include <iphlpapi.h>

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "shell/platform/win/text.h"
#include "shell/webview2/log.h"
#include "shell/webview2/webview2_engine.h"

namespace shell::webview2 {
namespace {

// Delayed tasks by their thread timer's id; loop thread only.
std::map<UINT_PTR, std::function<void()>>& timer_tasks() {
  static std::map<UINT_PTR, std::function<void()>> tasks;
  return tasks;
}

void CALLBACK on_timer(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  auto& tasks = timer_tasks();
  const auto found = tasks.find(timer);
  if (found == tasks.end()) return;
  auto task = std::move(found->second);
  tasks.erase(found);
  task();
}

}  // namespace

ProcessLoss process_loss(ProcessFailedKind kind) {
  switch (kind) {
    case ProcessFailedKind::kBrowserProcessExited: return ProcessLoss::kBrowser;
    case ProcessFailedKind::kRenderProcessExited: return ProcessLoss::kRenderer;
    default: return ProcessLoss::kNone;
  }
}

policy::LoadFailure load_failure(WebErrorStatus status, int http_status) {
  using policy::LoadFailureKind;
  if (http_status >= 400) return {LoadFailureKind::kEmptyHttpError, http_status};
  switch (status) {
    case WebErrorStatus::kHostNameNotResolved: return {LoadFailureKind::kNameNotResolved};
    case WebErrorStatus::kCannotConnect: return {LoadFailureKind::kConnectionRefused};
    case WebErrorStatus::kConnectionAborted:
    case WebErrorStatus::kConnectionReset: return {LoadFailureKind::kConnectionReset};
    case WebErrorStatus::kTimeout: return {LoadFailureKind::kTimedOut};
    case WebErrorStatus::kDisconnected: return {LoadFailureKind::kNetworkUnreachable};
    case WebErrorStatus::kCertificateCommonNameIsIncorrect:
    case WebErrorStatus::kCertificateExpired:
    case WebErrorStatus::kClientCertificateContainsErrors:
    case WebErrorStatus::kCertificateRevoked:
    case WebErrorStatus::kCertificateIsInvalid: return {LoadFailureKind::kTlsFailed};
    case WebErrorStatus::kOperationCanceled: return {LoadFailureKind::kCancelled};
    default: return {LoadFailureKind::kOther};
  }
}

HRESULT subscribe_recovery(BrowserWindow& window) {
  auto process_failed = make_handler<ICoreWebView2ProcessFailedEventHandler>(
      [&window](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        auto kind = ProcessFailedKind::kUnknownProcessExited;
        if (args == nullptr || FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
        ProcessLoss loss = process_loss(kind);
        if (kind == ProcessFailedKind::kRenderProcessUnresponsive) {
          RendererWatch& watch = window.renderer();
          if (++watch.unresponsive_reports < RendererWatch::kReportsBeforeReload) {
            log_failure("the page's renderer is not responding; waiting");
            return S_OK;
          }
          // Hung for about a minute: the reload ends it, like a dead one.
          log_failure("the page's renderer has not responded for a long time; reloading");
          watch.unresponsive_reports = 0;
          loss = ProcessLoss::kRenderer;
        } else if (kind == ProcessFailedKind::kFrameRenderProcessExited) {
          // A frame's renderer: the top-level page goes on, the runtime
          // shows the frame as gone.
          log_failure("a frame's renderer is gone");
        }
        if (window.hooks().process_failed) window.hooks().process_failed(loss);
        return S_OK;
      });
  if (!process_failed) return E_OUTOFMEMORY;
  EventRegistrationToken token{};
  return window.webview()->add_ProcessFailed(process_failed.get(), &token);
}

bool WebView2Engine::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  // A thread timer: its WM_TIMER reaches on_timer through the loop's
  // DispatchMessage.
  const UINT_PTR timer = SetTimer(nullptr, 0, static_cast<UINT>(delay.count()), on_timer);
  if (timer == 0) return false;
  timer_tasks()[timer] = std::move(task);
  return true;
}

void WebView2Engine::recover(WindowId id, ProcessLoss loss) {
  BrowserWindow* window = open_window(id);
  if (window == nullptr || loss == ProcessLoss::kNone) return;
  if (loss == ProcessLoss::kBrowser) {
    // The documented recovery: the old controller is closed; a new
    // environment and controller go into the same window. Every view of the
    // lost browser process reports it; the first one's report retires the
    // environment, and all of them wait for one new environment.
    const ICoreWebView2Environment* lost = window->environment();
    window->discard_view();
    if (environment_ && (environment_.get() == lost || lost == nullptr)) forget_environment();
    if (environment_) {
      window->create_view(*environment_.get());
    } else {
      awaiting_environment_.push_back(id);
      if (!making_environment_) make_environment_again();
    }
  }
  // The page that was shown loads again once the view can take it.
  events_->page_process_gone(id);
}

void WebView2Engine::adopt_environment(ICoreWebView2Environment& environment) {
  forget_environment();
  environment_ = ComPtr<ICoreWebView2Environment>::retain(&environment);
  // A newer runtime is installed: it is used from the next environment on
  // (the next loss of the browser process, which comes once every view of
  // this one is closed); nothing running is restarted for it.
  auto newer = make_handler<ICoreWebView2NewBrowserVersionAvailableEventHandler>(
      [](ICoreWebView2Environment*, IUnknown*) {
        log_failure("a newer WebView2 Runtime is installed; the next start of the engine uses it");
        return S_OK;
      });
  if (!newer) return log_failure("cannot watch for runtime updates: out of memory");
  const HRESULT watched = environment.add_NewBrowserVersionAvailable(newer.get(), &newer_runtime_token_);
  log_if_failed(watched, "cannot watch for runtime updates");
  watching_newer_runtime_ = SUCCEEDED(watched);
  // The browser process gone for good (every view let go of, or crashed):
  // the next view needs a new environment, from a fresh search.
  environment5_ = environment_.query<ICoreWebView2Environment5>();
  if (!environment5_) return;  // an older runtime: ProcessFailed alone tells
  auto exited = make_handler<ICoreWebView2BrowserProcessExitedEventHandler>(
      [this](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
        // Not from inside the event: its subscription is removed.
        (void)post([this] { forget_environment(); });
        return S_OK;
      });
  const HRESULT subscribed = exited ? environment5_->add_BrowserProcessExited(exited.get(), &browser_exited_token_)
                                    : E_OUTOFMEMORY;
  log_if_failed(subscribed, "cannot watch the browser process");
  if (FAILED(subscribed)) environment5_.reset();
}

void WebView2Engine::forget_environment() {
  if (environment5_) {
    log_if_failed(environment5_->remove_BrowserProcessExited(browser_exited_token_), "cannot stop watching the browser process");
  }
  if (environment_ && watching_newer_runtime_) {
    log_if_failed(environment_->remove_NewBrowserVersionAvailable(newer_runtime_token_), "cannot stop watching for runtime updates");
  }
  watching_newer_runtime_ = false;
  environment5_.reset();
  environment_.reset();
}

void WebView2Engine::make_environment_again() {
  making_environment_ = true;
  const auto fail_waiting = [this](const Error& error) {
    making_environment_ = false;
    for (const WindowId waiting : std::exchange(awaiting_environment_, {})) report_failure(waiting, error);
  };
  // Searched again: an Evergreen update replaces the runtime's folder, and
  // the one found at start may be gone or outdated.
  if (auto found = source_->find(); !found) return fail_waiting(found.error());
  auto ready = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this](HRESULT error, ICoreWebView2Environment* environment) {
        environment_made_again(error, environment);
        return S_OK;
      });
  const HRESULT hr = ready ? source_->create(user_data_folder_ ? user_data_folder_->c_str() : nullptr, ready.get())
                           : E_OUTOFMEMORY;
  if (FAILED(hr)) fail_waiting(Error{win::hresult_text("cannot restart the WebView2 environment", hr)});
}

void WebView2Engine::environment_made_again(HRESULT error, ICoreWebView2Environment* environment) {
  making_environment_ = false;
  const std::vector<WindowId> waiting = std::exchange(awaiting_environment_, {});
  if (FAILED(error) || environment == nullptr) {
    const Error failure{win::hresult_text("cannot restart the WebView2 environment", FAILED(error) ? error : E_POINTER)};
    for (const WindowId id : waiting) report_failure(id, failure);
    return;
  }
  adopt_environment(*environment);
  for (const WindowId id : waiting) {
    if (BrowserWindow* window = open_window(id)) window->create_view(*environment);
  }
}

std::unique_ptr<NetworkWatch> NetworkWatch::start(std::function<void()> changed) {
  std::unique_ptr<NetworkWatch> watch(new NetworkWatch(std::move(changed)));
  watch->event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (watch->event_ == nullptr) return nullptr;
  watch->overlapped_.hEvent = watch->event_;
  if (!watch->arm()) return nullptr;
  if (!RegisterWaitForSingleObject(&watch->wait_, watch->event_, on_signal, watch.get(), INFINITE,
                                   WT_EXECUTEDEFAULT)) {
    std::fprintf(stderr, "%s\n", win::win32_error_text("cannot wait for network changes", GetLastError()).c_str());
    watch->wait_ = nullptr;
    return nullptr;
  }
  return watch;
}

bool NetworkWatch::arm() {
  const DWORD result = NotifyAddrChange(&notify_handle_, &overlapped_);
  if (result == ERROR_IO_PENDING || result == NO_ERROR) return true;
  std::fprintf(stderr, "%s\n", win::win32_error_text("cannot watch for network changes", result).c_str());
  return false;
}

void CALLBACK NetworkWatch::on_signal(void* self, BOOLEAN) {
  auto* watch = static_cast<NetworkWatch*>(self);
  // One notice per call: ask for the next one before reporting this one.
  (void)watch->arm();
  watch->changed_();
}

NetworkWatch::~NetworkWatch() {
  // Waits for a running callback to end before anything goes.
  if (wait_ != nullptr) UnregisterWaitEx(wait_, INVALID_HANDLE_VALUE);
  if (notify_handle_ != nullptr) CancelIPChangeNotify(&overlapped_);
  if (event_ != nullptr) CloseHandle(event_);
}

}  // namespace shell::webview2
