/*
 * Runs a WebView2Engine over fakes, so that a test plays the runtime's part and reads back what
 * reached the shell. EngineTest gives the engine a FakeSource, keeps a plain pointer to it, and
 * reaches the fake controller and web view through its environment. What the engine reports lands
 * in the vectors of RecordingEvents, whose answers come from the shell's policy functions or from
 * fields a test sets. The order is initialize (done in SetUp), create_window, then scripts and
 * loads, which wait until the test confirms the scripts; open_window does all of this for window
 * 1.
 */
#pragma once
// The engine's fixture for the Wine tests: WebView2Engine with recording
// EngineEvents (the shell's own policies, velmor.test as the home site) and
// environments from the in-process stand-in WebView2 (fake_engine.h).

#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_engine.h"
#include "fake_page_requests.h"
#include "shell/platform/win/text.h"
#include "shell/webview2/runtime.h"
#include "shell/webview2/webview2_engine.h"
#include "silent_events.h"
#include "test_support.h"

namespace velmor::wine_test {

// What the engine reported to the shell.
class RecordingEvents final : public SilentEvents {
 public:
  // The records own their strings, because the callbacks are handed views that need not outlive
  // the call.
  struct Navigation {
    shell::WindowId id;
    std::string url;
    bool is_redirect;
  };
  struct Load {
    shell::WindowId id;
    std::string source;
    shell::PageLoadPhase phase;
  };
  struct Message {
    shell::WindowId id;
    shell::BridgeMessageId message;
    std::string text;
    std::string sender;
  };
  std::vector<Navigation> navigations;
  std::vector<Load> loads;
  std::vector<Message> messages;
  std::vector<std::string> failures;
  std::vector<shell::WindowId> closed;
  std::vector<shell::policy::CloseCause> close_requests;
  // The shell's decision: here, only velmor.test pages.
  std::function<bool(std::string_view)> allowed = [](std::string_view url) {
    return url.rfind("https://velmor.test/", 0) == 0;
  };

  // Recorded before the decision, so refused navigations are in the list too.
  shell::NavigationDecision navigation_requested(shell::WindowId id, const shell::NavigationStart& start) override {
    navigations.push_back({id, std::string(start.url), start.is_redirect});
    return allowed(start.url) ? shell::NavigationDecision::kAllow : shell::NavigationDecision::kCancel;
  }
  void page_load(shell::WindowId id, std::string_view source, shell::PageLoadPhase phase) override {
    loads.push_back({id, std::string(source), phase});
  }
  void bridge_message(shell::WindowId id, shell::BridgeMessageId message, std::string_view text,
                      std::string_view sender) override {
    messages.push_back({id, message, std::string(text), std::string(sender)});
  }
  void window_failed(shell::WindowId, const shell::Error& error) override { failures.push_back(error.message); }
  std::vector<std::string> load_failures;
  // Kept apart from failures: a test that finds failures empty has not ruled out a page that
  // failed to load.
  void load_failed(shell::WindowId, std::string_view uri, const shell::policy::LoadFailure&) override {
    load_failures.emplace_back(uri);
  }
  void window_closed(shell::WindowId id) override { closed.push_back(id); }
  void close_requested(shell::WindowId, shell::policy::CloseCause cause) override { close_requests.push_back(cause); }
  std::optional<shell::InternalResource> internal_resource(std::string_view path) override {
    if (path != "/sent-away") return std::nullopt;
    // The resource points at kShellPage's bytes, which have static storage and so stay valid after
    // the return.
    return shell::InternalResource{{reinterpret_cast<const std::uint8_t*>(kShellPage.data()), kShellPage.size()},
                                   "text/html"};
  }
  static constexpr std::string_view kShellPage = "<p>sent away</p>";

  // Page requests: the shell's own policies, with velmor.test as the home
  // site; each request is recorded as "kind requester".
  std::vector<std::string> requests;
  std::vector<std::string> certificate_failures;
  static shell::policy::Requester who(std::string_view address) {
    // Built on the first call and shared by the requests after it.
    static const shell::policy::Site site("velmor.test");
    return site.requester(address);
  }
  shell::policy::DownloadDecision download_starting(shell::WindowId, const shell::DownloadStart& start) override {
    requests.push_back("download " + std::string(start.requester_url));
    return shell::policy::decide_download({who(start.requester_url), start.suggested_name, start.url});
  }
  shell::PermissionDecision permission_requested(shell::WindowId, shell::policy::PermissionKind kind,
                                                 std::string_view requester) override {
    requests.push_back("permission " + std::string(requester));
    return {shell::policy::decide_permission({kind, who(requester), std::nullopt}), "velmor.test wants to"};
  }
  std::vector<std::pair<shell::policy::PermissionKind, bool>> answers;
  void permission_answered(shell::WindowId, shell::policy::PermissionKind kind, bool granted) override {
    answers.emplace_back(kind, granted);
  }
  shell::policy::AuthenticationOutcome authentication_requested(shell::WindowId, shell::policy::AuthenticationKind kind,
                                                                std::string_view server) override {
    requests.push_back("authentication " + std::string(server));
    return shell::policy::decide_authentication({kind, who(server)});
  }
  void certificate_failed(shell::WindowId, std::string_view url) override { certificate_failures.emplace_back(url); }
  // Set by a test whose shell asked the page because the window closes.
  bool window_closing = false;
  shell::policy::ScriptDialogDecision script_dialog(shell::WindowId, shell::policy::ScriptDialogKind kind,
                                                    std::string_view requester) override {
    requests.push_back("dialog " + std::string(requester));
    // With window_closing set the policy words its question for a closing window, "Close Velmor?",
    // instead of one about leaving the page.
    return shell::policy::decide_script_dialog({kind, who(requester), false, window_closing}, "Velmor");
  }
  std::vector<bool> page_answers;
  void page_answered(shell::WindowId, bool may_leave) override { page_answers.push_back(may_leave); }
  // The shell's own page (the site cannot be reached) is on show: the
  // user's reload retries the site instead.
  bool shell_page_shown = false;
  int reload_requests = 0;
  bool reload_requested(shell::WindowId) override {
    // Counted whatever the answer is, so a test can tell "asked and declined" from "not asked".
    ++reload_requests;
    return shell_page_shown;
  }
};

// Environments from the in-process stand-in instead of an installed runtime.
class FakeSource final : public EnvironmentSource {
 public:
  bool installed = true;
  HRESULT create_result = S_OK;       // what create() returns
  HRESULT environment_result = S_OK;  // what the environment handler is given
  bool defer = false;                 // the handler waits for complete()
  FakeEnvironment environment;
  std::vector<std::optional<std::wstring>> profiles;
  int dialogs = 0;
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> pending;

  // The engine asks this before create(); an error here means no environment is requested and
  // profiles stays empty.
  shell::Result<void> find() override {
    if (!installed) return shell::Error{shell::win::hresult_text("the WebView2 Runtime was not found", kRuntimeNotFound)};
    return {};
  }
  HRESULT create(const wchar_t* profile_folder,
                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) override {
    // Noted before the result is looked at, so a failing create() leaves an entry as well. A null
    // folder becomes nullopt.
    profiles.push_back(profile_folder != nullptr ? std::optional<std::wstring>(profile_folder) : std::nullopt);
    if (FAILED(create_result)) return create_result;
    pending = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler);
    // Without defer the handler runs inside create(), so the view can exist before create_window
    // returns. With defer the test picks the moment by calling complete().
    if (!defer) complete();
    return S_OK;
  }
  void show_runtime_missing() override { ++dialogs; }
  void complete() {
    // Taken out of pending before the call, so one request is answered once; complete() with
    // nothing pending does nothing.
    auto handler = std::move(pending);
    // A failed result comes with a null environment, so the engine has to look at the result
    // first.
    if (handler) handler->Invoke(environment_result, SUCCEEDED(environment_result) ? &environment : nullptr);
  }
};

inline RECT client_rect(HWND window) {
  RECT rect{};
  // A client rectangle starts at 0, 0, so right and bottom are the width and height.
  GetClientRect(window, &rect);
  return rect;
}

inline bool same_rect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    auto source = std::make_unique<FakeSource>();
    // Taken before the move. The engine owns the source from then on, so this pointer is good only
    // as long as engine_ lives.
    source_ = source.get();
    engine_ = std::make_unique<WebView2Engine>(std::move(source));
    settings_.label = "main";
    // The two bytes are UTF-8 for U+00F1, so a title passed on without conversion to UTF-16 would
    // show.
    settings_.title = "Velmor \xC3\xB1";
    settings_.width = 800;
    settings_.height = 600;
    settings_.min_width = 640;
    settings_.min_height = 480;
  }
  void SetUp() override { ASSERT_TRUE(engine_->initialize(events_)); }

  shell::WindowRequest request(shell::WindowId id = 1) const {
    shell::WindowRequest result;
    result.id = id;
    // A pointer, not a copy: a test changes settings_ first and then creates the window.
    result.settings = &settings_;
    result.profile_folder = "C:\\users\\\xC3\xB1\\io.velmor.desktop";
    result.application_id = "io.velmor.desktop";
    return result;
  }
  // A window whose view exists and whose page scripts are confirmed.
  void open_window() {
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(engine_->create_window(request()));
    engine_->add_document_start_script(1, "window.first = 1;");
    engine_->load(1, "https://velmor.test/start");
    // Confirming releases the queued load, but the fake merely notes the navigate call. A test
    // that needs a loaded page calls webview().load() itself.
    webview().confirm_scripts();
  }
  FakeController& controller() { return source_->environment.controller; }
  FakeWebView& webview() { return controller().webview; }
  // Null once the window is closed, which tests use as the sign of it.
  HWND hwnd() const { return engine_->native_window(1); }

  shell::WindowSettings settings_;
  // Declared before engine_ and so destroyed after it: the engine holds on to these events until
  // its own end.
  RecordingEvents events_;
  FakeSource* source_ = nullptr;
  std::unique_ptr<WebView2Engine> engine_;
};


}  // namespace velmor::wine_test
