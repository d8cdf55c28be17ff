#pragma once
// An engine client with no scripts, no hooks and no bridge: for tests that
// need a real window but nothing behind it.

#include "shell/webview2/browser_window.h"

namespace velmor::wine_test {

class SilentClient final : public shell::webview2::EngineClient {
 public:
  shell::ServiceRegistry& services() override { return registry_; }
  std::vector<std::string> page_scripts() override { return {}; }
  void page_load(shell::WebView&, std::string_view, shell::PageLoadPhase) override {}
  std::optional<std::string> web_message(shell::WebView&, std::string_view, std::string_view) override {
    return std::nullopt;
  }

 private:
  shell::ServiceRegistry registry_;
};

}  // namespace velmor::wine_test
