#include "shell/webview2/webview2_engine.h"

#include <objbase.h>

#include "shell/policy/site.h"
#include "shell/platform/win/text.h"
#include "shell/webview2/bridge_channel.h"
#include "shell/webview2/closing.h"
#include "shell/webview2/log.h"
#include "shell/webview2/missing_runtime_dialog.h"
#include "shell/webview2/new_window.h"
#include "shell/webview2/profile.h"
#include "shell/webview2/runtime.h"
#include "shell/webview2/view_background.h"
#include "shell/webview2/window_metrics.h"

namespace shell {

std::unique_ptr<Engine> make_platform_engine() { return std::make_unique<webview2::WebView2Engine>(); }

}  // namespace shell

namespace shell::webview2 {
namespace {

class InstalledRuntime final : public EnvironmentSource {
 public:
  Result<void> find() override {
    HRESULT failure = S_OK;
    auto found = find_runtime(default_runtime_search(), &failure);
    if (!found) {
      unusable_runtime_ = failure != kRuntimeNotFound;
      return found.error();
    }
    runtime_.emplace(std::move(found).value());
    return {};
  }
  HRESULT create(const wchar_t* profile_folder,
                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) override {
    return runtime_ ? runtime_->create_environment(profile_folder, handler) : kRuntimeNotFound;
  }
  void show_runtime_missing() override {
    // A runtime that is there but unusable is not "missing": its own
    // message goes to the fatal report, without the download dialog.
    if (!unusable_runtime_) show_missing_runtime_dialog();
  }

 private:
  std::optional<Runtime> runtime_;
  bool unusable_runtime_ = false;
};

std::string runtime_missing_text(HRESULT hr) { return win::hresult_text("the WebView2 Runtime was not found", hr); }

}  // namespace

std::unique_ptr<EnvironmentSource> installed_runtime() { return std::make_unique<InstalledRuntime>(); }

WebView2Engine::WebView2Engine(std::unique_ptr<EnvironmentSource> source) : source_(std::move(source)) {}

WebView2Engine::~WebView2Engine() {
  // Windows destroyed from here report nothing: the shell is going.
  shutting_down_ = true;
  network_watch_.reset();
  forget_environment();
  windows_.clear();
  dispatcher_.reset();
  if (com_initialized_) CoUninitialize();
}

Result<void> WebView2Engine::initialize(EngineEvents& events) {
  events_ = &events;
  enable_per_monitor_dpi_awareness();
  // WebView2 wants a single-threaded apartment on the loop thread.
  if (const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(hr)) {
    return Error{win::hresult_text("cannot initialise COM for the event loop", hr)};
  }
  com_initialized_ = true;
  auto dispatcher = LoopDispatcher::create();
  if (!dispatcher) return dispatcher.error();
  dispatcher_.emplace(std::move(dispatcher).value());
  // Without it a failed load is still retried on its schedule.
  network_watch_ = NetworkWatch::start([this] { (void)post([this] { events_->network_available(); }); });
  // No explicit AppUserModelID (SetCurrentProcessExplicitAppUserModelID):
  // Windows then derives the taskbar identity from the exe's path, and the
  // installer's shortcut sets none either, so the pinned shortcut and the
  // running windows are one taskbar entry.
  return {};
}

Result<void> WebView2Engine::create_window(const WindowRequest& request) {
  if (events_ == nullptr || request.settings == nullptr) return Error{"the engine is not initialised"};
  if (!runtime_found_) {
    // Before any window exists, so that the dialog stands alone.
    if (auto found = source_->find(); !found) {
      source_->show_runtime_missing();
      return found.error();
    }
    runtime_found_ = true;
  }
  const WindowId id = request.id;
  if (request.opener) return create_window_for_page(request);
  if (request.profile_folder) {
    if (auto ready = prepare_engine_folders(*request.profile_folder); !ready) return ready.error();
  }
  auto& window = windows_[id];
  window.browser = std::make_unique<BrowserWindow>(*request.settings, request.icon, hooks_for(id));
  if (request.profile_folder) window.profile_folder = win::to_utf16(*request.profile_folder);
  if (!user_data_folder_) user_data_folder_ = window.profile_folder;
  if (auto created = window.browser->create_window(); !created) return created.error();

  auto ready = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this, id](HRESULT error, ICoreWebView2Environment* environment) {
        environment_ready(id, error, environment);
        return S_OK;
      });
  if (!ready) return Error{"out of memory"};
  prepare_default_background(window.browser->dark());
  const HRESULT hr =
      source_->create(window.profile_folder ? window.profile_folder->c_str() : nullptr, ready.get());
  if (hr == kRuntimeNotFound) {
    source_->show_runtime_missing();
    return Error{runtime_missing_text(hr)};
  }
  if (FAILED(hr)) return Error{win::hresult_text("cannot create the WebView2 environment", hr)};
  return {};
}

Result<void> WebView2Engine::create_window_for_page(const WindowRequest& request) {
  // Only while the opener's request is being decided: its view answers it.
  BrowserWindow* opener = open_window(*request.opener);
  if (deciding_new_window_ == nullptr || opener == nullptr || opener->environment() == nullptr) {
    return Error{"no new-window request to answer"};
  }
  const WindowId id = request.id;
  auto& window = windows_[id];
  window.browser = std::make_unique<BrowserWindow>(*request.settings, request.icon, hooks_for(id));
  window.opened_by_page = true;
  // Its data lives where its opener's does, also once its view is made
  // again in a new environment.
  window.profile_folder = windows_.at(*request.opener).profile_folder;
  if (request.width && request.height) window.browser->set_requested_size(*request.width, *request.height);
  if (auto created = window.browser->create_window(); !created) return created.error();
  if (const HRESULT hr = answer_new_window_request(*window.browser, *deciding_new_window_); FAILED(hr)) {
    return Error{win::hresult_text("cannot wait for the new window", hr)};
  }
  // The same environment (profile) as the opener's, as WebView2 requires.
  // Made after this event, once the shell has added the window's scripts.
  ComPtr<ICoreWebView2Environment> environment = ComPtr<ICoreWebView2Environment>::retain(opener->environment());
  if (!post([this, id, environment] {
        if (BrowserWindow* made = open_window(id)) made->create_view(*environment.get());
      })) {
    return Error{"cannot queue the new window's view"};
  }
  return {};
}

void WebView2Engine::environment_ready(WindowId id, HRESULT error, ICoreWebView2Environment* environment) {
  BrowserWindow* window = open_window(id);
  if (window == nullptr) return;  // closed meanwhile: nothing to set up
  if (error == kRuntimeNotFound) {
    // No modal dialog inside the engine's callback: it runs once the
    // handler has returned, and the failure is reported after it.
    const bool posted = post([this, id] {
      if (open_window(id) == nullptr) return;
      source_->show_runtime_missing();
      report_failure(id, Error{runtime_missing_text(kRuntimeNotFound)});
    });
    if (!posted) report_failure(id, Error{runtime_missing_text(error)});
    return;
  }
  if (FAILED(error) || environment == nullptr) {
    return report_failure(id, Error{win::hresult_text("cannot create the WebView2 environment",
                                                      FAILED(error) ? error : E_POINTER)});
  }
  if (!environment_) adopt_environment(*environment);
  window->create_view(*environment);
}

WindowHooks WebView2Engine::hooks_for(WindowId id) {
  WindowHooks hooks;
  hooks.navigation_starting = [this, id](std::string_view uri, bool is_redirect) {
    return events_->navigation_requested(id, NavigationStart{uri, is_redirect}) == NavigationDecision::kAllow;
  };
  hooks.page_load = [this, id](std::string_view source, PageLoadPhase phase) {
    events_->page_load(id, source, phase);
  };
  hooks.web_message = [this, id](std::string_view text, std::string_view sender) {
    events_->bridge_message(id, next_message_id_++, text, sender);
  };
  hooks.failed = [this, id](const Error& error) { report_failure(id, error); };
  hooks.close_requested = [this, id](policy::CloseCause cause) { events_->close_requested(id, cause); };
  hooks.new_window = [this, id](const policy::NewWindowRequest& request, ICoreWebView2NewWindowRequestedEventArgs& args) {
    deciding_new_window_ = &args;
    const NewWindowDecision decision = events_->new_window_requested(id, request);
    deciding_new_window_ = nullptr;
    return decision.window.has_value();
  };
  hooks.load_failed = [this, id](std::string_view uri, const policy::LoadFailure& failure) {
    events_->load_failed(id, uri, failure);
  };
  // Not from inside the engine's event: the view may be let go of.
  hooks.process_failed = [this, id](ProcessLoss loss) { (void)post([this, id, loss] { recover(id, loss); }); };
  hooks.destroyed = [this, id] {
    if (!shutting_down_) events_->window_closed(id);
  };
  hooks.target = EngineTarget{events_, id, [this](std::function<void()> task) { return post(std::move(task)); }};
  return hooks;
}

void WebView2Engine::report_failure(WindowId id, const Error& error) {
  BrowserWindow* window = open_window(id);
  if (shutting_down_ || window == nullptr) return;
  if (windows_.at(id).opened_by_page) {
    // Only the main window's start-up failure ends the app; a window a page
    // asked for goes away on its own (after the engine's event), and the
    // shell hears of it as a closed window.
    log_failure("a page's window failed and closes: " + error.message);
    window->close_later();
    return;
  }
  events_->window_failed(id, error);
}

BrowserWindow* WebView2Engine::open_window(WindowId id) const {
  const auto found = windows_.find(id);
  if (found == windows_.end() || !found->second.browser || found->second.browser->closed()) return nullptr;
  return found->second.browser.get();
}

HWND WebView2Engine::native_window(WindowId id) const {
  const BrowserWindow* window = open_window(id);
  return window != nullptr ? window->hwnd() : nullptr;
}

void WebView2Engine::add_document_start_script(WindowId id, std::string source) {
  if (BrowserWindow* window = open_window(id)) window->add_script(std::move(source));
}

void WebView2Engine::load(WindowId id, std::string url) {
  BrowserWindow* window = open_window(id);
  if (window == nullptr) return;
  // The shell's own pages are served from memory, never handed to Navigate.
  const std::string internal_prefix = policy::internal_address("");
  if (policy::is_internal_address(url)) {
    const std::string path = url.rfind(internal_prefix, 0) == 0 ? url.substr(internal_prefix.size()) : std::string();
    auto resource = events_->internal_resource(path);
    if (!resource) return log_failure("no page of the shell at " + url);
    window->load_document(std::move(url), std::string(resource->content.begin(), resource->content.end()));
    return;
  }
  window->load(std::move(url));
}

void WebView2Engine::replace_page(WindowId id, std::string url) {
  // WebView2 offers no way to end one page's renderer on its own; the
  // engine's navigation is the strongest means it has.
  load(id, std::move(url));
}

void WebView2Engine::close_window(WindowId id) {
  if (BrowserWindow* window = open_window(id)) window->close();
}

void WebView2Engine::ask_page_to_close(WindowId id) {
  if (BrowserWindow* window = open_window(id)) webview2::ask_page_to_close(*window);
}

void WebView2Engine::evaluate_script(WindowId id, std::string source) {
  BrowserWindow* window = open_window(id);
  if (window == nullptr) return log_failure("no window " + std::to_string(id) + " to run a script in; dropped");
  execute_script(*window, source);
}

void WebView2Engine::reply(WindowId id, BridgeMessageId, std::string json) {
  // The reply names its call itself; the page matches it up.
  if (BrowserWindow* window = open_window(id)) post_json(*window, json);
}

bool WebView2Engine::post(std::function<void()> task) { return dispatcher_ && dispatcher_->post(std::move(task)); }

void WebView2Engine::run_loop() {
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return;  // WM_QUIT
    if (got == -1) return log_failure(win::win32_error_text("the event loop failed", GetLastError()));
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void WebView2Engine::quit() { PostQuitMessage(0); }

}  // namespace shell::webview2
