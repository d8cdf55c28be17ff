#pragma once
// A WebView2Engine over the in-process stand-in (fake_engine.h), with the
// shell's side recorded: for tests of how engine events reach the shell.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_engine.h"
#include "shell/app/engine.h"
#include "shell/platform/win/text.h"
#include "shell/webview2/runtime.h"
#include "shell/webview2/webview2_engine.h"
#include "silent_events.h"

namespace velmor::wine_test {

// What the engine told the shell, in order, as text: "ask <url>",
// "started <url>", "finished <url>", "message <sender> <text>",
// "failed <error>", "new window <url>".
class JournalEvents final : public SilentEvents {
 public:
  std::vector<std::string> journal;
  // The shell's decision: only velmor.test pages.
  std::function<bool(std::string_view)> allowed = [](std::string_view url) {
    return url.rfind("https://velmor.test/", 0) == 0;
  };

  shell::NavigationDecision navigation_requested(shell::WindowId, const shell::NavigationStart& start) override {
    journal.push_back("ask " + std::string(start.url));
    return allowed(start.url) ? shell::NavigationDecision::kAllow : shell::NavigationDecision::kCancel;
  }
  void page_load(shell::WindowId, std::string_view source, shell::PageLoadPhase phase) override {
    journal.push_back((phase == shell::PageLoadPhase::kStarted ? "started " : "finished ") + std::string(source));
  }
  void bridge_message(shell::WindowId, shell::BridgeMessageId, std::string_view text,
                      std::string_view sender) override {
    journal.push_back("message " + std::string(sender) + " " + std::string(text));
  }
  shell::NewWindowDecision new_window_requested(shell::WindowId, const shell::policy::NewWindowRequest& request) override {
    journal.push_back("new window " + std::string(request.url));
    return {};
  }
  void window_failed(shell::WindowId, const shell::Error& error) override { journal.push_back("failed " + error.message); }
  std::optional<shell::InternalResource> internal_resource(std::string_view path) override {
    if (path != "/sent-away") return std::nullopt;
    return shell::InternalResource{{reinterpret_cast<const std::uint8_t*>(kShellPage.data()), kShellPage.size()},
                                   "text/html"};
  }
  static constexpr std::string_view kShellPage = "<p>sent away</p>";
  void load_failed(shell::WindowId, std::string_view url, const shell::policy::LoadFailure&) override {
    journal.push_back("failed " + std::string(url));
  }
};

// Environments from the stand-in; the handler runs at once or on
// complete(). Records what the engine does while inside that handler.
class StandInSource final : public shell::webview2::EnvironmentSource {
 public:
  bool defer = false;
  HRESULT environment_result = S_OK;
  FakeEnvironment environment;
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> pending;
  // The default-background variable as it was when each environment was
  // asked for (nullopt: unset).
  std::vector<std::optional<std::wstring>> background_variable;
  bool in_handler = false;
  int dialogs = 0;
  int dialogs_inside_handler = 0;

  shell::Result<void> find() override { return {}; }
  HRESULT create(const wchar_t*, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) override {
    wchar_t value[64] = {};
    const DWORD length = GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", value, 64);
    background_variable.push_back(length > 0 ? std::optional<std::wstring>(value) : std::nullopt);
    pending = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler);
    if (!defer) complete();
    return S_OK;
  }
  void show_runtime_missing() override {
    ++dialogs;
    if (in_handler) ++dialogs_inside_handler;
  }
  void complete() {
    auto handler = std::move(pending);
    if (!handler) return;
    in_handler = true;
    handler->Invoke(environment_result, SUCCEEDED(environment_result) ? &environment : nullptr);
    in_handler = false;
  }
};

// One engine with one window (id 1) whose view exists and whose first load
// is done.
struct StandInEngine {
  explicit StandInEngine(bool defer = false) {
    auto owned = std::make_unique<StandInSource>();
    source = owned.get();
    source->defer = defer;
    engine = std::make_unique<shell::webview2::WebView2Engine>(std::move(owned));
    settings.label = "main";
    settings.title = "Velmor";
    settings.width = 800;
    settings.height = 600;
  }
  bool open() {
    if (!engine->initialize(events)) return false;
    shell::WindowRequest request;
    request.id = 1;
    request.settings = &settings;
    request.application_id = "io.velmor.desktop";
    return static_cast<bool>(engine->create_window(request));
  }
  FakeController& controller() { return source->environment.controller; }
  FakeWebView& webview() { return controller().webview; }

  shell::WindowSettings settings;
  JournalEvents events;
  StandInSource* source = nullptr;
  std::unique_ptr<shell::webview2::WebView2Engine> engine;
};

}  // namespace velmor::wine_test
