/*
 * Gives the engine a fixed answer to each callback, without reading the arguments or keeping
 * anything from them. The three navigation callbacks that return a decision allow, authentication
 * is cancelled, and the remaining answers are empty or value-initialised, while pure notifications
 * do nothing. As the class holds no state, callbacks may come in any order and number, and one
 * object can serve a whole process, as the static one in the single-instance probe does.
 */
#pragma once
// Engine events that allow every navigation and answer nothing: for tests
// that need a real window but no shell behind it, and the base of the tests'
// recording shells, which override only what they look at.

#include "shell/app/engine.h"

namespace velmor::wine_test {

// Not final, so a recording shell can derive from it. Every method is marked override: a signature
// changed in EngineEvents stops the build here instead of leaving a method that is no longer
// called.
class SilentEvents : public shell::EngineEvents {
 public:
  shell::NavigationDecision navigation_requested(shell::WindowId, const shell::NavigationStart&) override {
    return shell::NavigationDecision::kAllow;
  }
  void navigation_refused(shell::WindowId, const shell::NavigationStart&) override {}
  shell::NavigationDecision response_started(shell::WindowId, const shell::NavigationStart&) override {
    return shell::NavigationDecision::kAllow;
  }
  shell::NavigationDecision navigation_failed(shell::WindowId, std::string_view) override {
    return shell::NavigationDecision::kAllow;
  }
  void page_load(shell::WindowId, std::string_view, shell::PageLoadPhase) override {}
  void bridge_message(shell::WindowId, shell::BridgeMessageId, std::string_view, std::string_view) override {}
  // The braces value-initialise the decision, so this answer follows the defaults of
  // NewWindowDecision and changes with them.
  shell::NewWindowDecision new_window_requested(shell::WindowId, const shell::policy::NewWindowRequest&) override { return {}; }
  void window_failed(shell::WindowId, const shell::Error&) override {}
  void window_closed(shell::WindowId) override {}
  void close_requested(shell::WindowId, shell::policy::CloseCause) override {}
  std::optional<shell::InternalResource> internal_resource(std::string_view) override { return std::nullopt; }
  void load_failed(shell::WindowId, std::string_view, const shell::policy::LoadFailure&) override {}
  void page_process_gone(shell::WindowId) override {}
  void network_available() override {}
  // Pages get nothing: the answers given to a stranger.
  shell::policy::DownloadDecision download_starting(shell::WindowId, const shell::DownloadStart&) override {
    return {};
  }
  shell::PermissionDecision permission_requested(shell::WindowId, shell::policy::PermissionKind,
                                                 std::string_view) override {
    return {};
  }
  void permission_answered(shell::WindowId, shell::policy::PermissionKind, bool) override {}
  shell::policy::AnsweredOrigins answered_origins(shell::policy::PermissionKind) override { return {}; }
  // Names its outcome instead of returning braces, so the refusal does not hang on which
  // enumerator has the value zero.
  shell::policy::AuthenticationOutcome authentication_requested(shell::WindowId, shell::policy::AuthenticationKind,
                                                                std::string_view) override {
    return shell::policy::AuthenticationOutcome::kCancel;
  }
  void certificate_failed(shell::WindowId, std::string_view) override {}
  shell::policy::ScriptDialogDecision script_dialog(shell::WindowId, shell::policy::ScriptDialogKind,
                                                    std::string_view) override {
    return {};
  }
};

}  // namespace velmor::wine_test
