/*
 * Prepares the calling thread (DPI awareness, COM, the dispatcher), then opens one window per
 * WindowOptions and pumps messages. The loop only requests each WebView2 environment; the
 * completed handler finishes the work later, when messages are delivered, by calling create_view
 * on its window. A shared count of open windows links the windows' closing to PostQuitMessage,
 * which ends the loop and then the process. Failures before the runtime search are returned to the
 * caller, while later ones go through fatal.
 */
#include "shell/webview2/event_loop.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "shell/app/run.h"
#include "shell/webview2/missing_runtime_dialog.h"
#include "shell/platform/win/text.h"
#include "shell/webview2/window_metrics.h"

namespace shell::webview2 {
namespace {

[[noreturn]] void setup_failed(const std::string& text) { fatal("Failed to setup app: " + text); }

[[noreturn]] void runtime_missing(const std::string& text) {
  show_missing_runtime_dialog();
  setup_failed(text);
}

}  // namespace

Error run_event_loop(EngineClient& client, std::vector<WindowOptions> windows, const RuntimeSearch& search) {
  enable_per_monitor_dpi_awareness();
  // S_FALSE, for a thread already initialised this way, passes as success; a thread already in the
  // other apartment model gets an error.
  if (const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(hr)) {
    return Error{win::hresult_text("cannot initialise COM for the event loop", hr)};
  }
  auto dispatcher = LoopDispatcher::create();
  if (!dispatcher) return dispatcher.error();

  // Everything below lives until the process ends: the loop exits the
  // process instead of returning, and other threads may still hold views.
  auto* loop = new LoopDispatcher(std::move(dispatcher).value());
  auto* open_windows = new std::size_t(0);
  auto* views = new std::vector<std::unique_ptr<BrowserWindow>>();

  if (!windows.empty()) {
    auto found = find_runtime(search);
    if (!found) runtime_missing(found.error().message);
    const auto* runtime = new Runtime(std::move(found).value());

    for (auto& options : windows) {
      // Copied first because options is moved into the window below, and the path is still needed
      // for create_environment.
      const std::optional<std::wstring> data_folder = options.data_folder;
      BrowserWindow::Hooks hooks{
          [](const Error& error) { setup_failed(error.message); },
          [open_windows] {
            // With two windows the first to close takes the count from 2 to 1 and the loop goes
            // on; the second reaches 0 and posts WM_QUIT.
            if (--*open_windows == 0) PostQuitMessage(0);
          },
      };
      // Held by pointer so the window keeps its address when the vector grows: the handler below
      // captures this reference.
      auto& view = *views->emplace_back(std::make_unique<BrowserWindow>(std::move(options), client, *loop, hooks));
      if (auto created = view.create_window(); !created) setup_failed(created.error().message);
      ++*open_windows;

      auto environment_ready = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          [&view](HRESULT error, ICoreWebView2Environment* environment) {
            if (error == kRuntimeNotFound) runtime_missing(win::hresult_text("the WebView2 Runtime was not found", error));
            if (FAILED(error) || environment == nullptr) {
              // A success code with no environment is reported as E_POINTER, so the message never
              // carries a success code.
              setup_failed(win::hresult_text("cannot create the WebView2 environment", FAILED(error) ? error : E_POINTER));
            }
            view.create_view(*environment);
            return S_OK;
          });
      if (!environment_ready) setup_failed("out of memory");
      const HRESULT hr =
          runtime->create_environment(data_folder ? data_folder->c_str() : nullptr, environment_ready.get());
      if (hr == kRuntimeNotFound) runtime_missing(win::hresult_text("the WebView2 Runtime was not found", hr));
      if (FAILED(hr)) setup_failed(win::hresult_text("cannot create the WebView2 environment", hr));
    }
  }

  // With no windows nothing would ever post WM_QUIT, so the wait is skipped and the process ends
  // at once.
  if (*open_windows > 0) {
    MSG message;
    for (;;) {
      // Three answers despite the BOOL: 0 for WM_QUIT, -1 for an error, anything else a message.
      // The null window also lets the dispatcher's messages through.
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) break;
      if (got == -1) fatal(win::win32_error_text("the event loop failed", GetLastError()));
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(0);
}

}  // namespace shell::webview2
