#pragma once
// Test doubles for the shell's hook-facing objects.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/app/webview.h"
#include "shell/opener/external_opener.h"

namespace velmor::testing {

// Records what the guard asks of a web view.
class RecordingWebView final : public shell::WebView {
 public:
  std::string_view label() const override { return "main"; }
  std::string_view window_label() const override { return "main"; }
  shell::ServiceRegistry& services() override { return registry; }
  shell::Result<void> evaluate_script(std::string script) override {
    scripts.push_back(std::move(script));
    if (fail_evaluation) return shell::Error{"engine refused the script"};
    return {};
  }
  shell::Result<void> navigate(std::string address) override {
    navigations.push_back(std::move(address));
    return {};
  }
  shell::Result<void> run_after_event(std::function<void()> task) override {
    if (fail_queueing) return shell::Error{"queue full"};
    queued.push_back(std::move(task));
    return {};
  }
  // Runs what was queued, as the event loop would after the event.
  void drain() {
    auto tasks = std::move(queued);
    queued.clear();
    for (auto& task : tasks) task();
  }

  shell::ServiceRegistry registry;
  std::vector<std::string> scripts;
  std::vector<std::string> navigations;
  std::vector<std::function<void()>> queued;
  bool fail_evaluation = false;
  bool fail_queueing = false;
};

// Records what would have been handed to the system.
class RecordingOpener final : public shell::opener::ExternalOpener {
 public:
  shell::Result<void> open_url(std::string address, std::optional<std::string> program) const override {
    opened.push_back(address);
    programs.push_back(program);
    if (fail) return shell::Error{"no handler registered"};
    return {};
  }

  mutable std::vector<std::string> opened;
  mutable std::vector<std::optional<std::string>> programs;
  bool fail = false;
};

}  // namespace velmor::testing
