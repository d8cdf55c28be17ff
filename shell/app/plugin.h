#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/app/webview.h"
#include "shell/core/result.h"
#include "shell/registry/service_registry.h"

namespace shell {

namespace bridge {
class CommandTable;
}

// What a plug-in may touch while the shell builds itself.
struct PluginContext {
  ServiceRegistry& services;
  bridge::CommandTable& commands;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called once, on the main thread, while the shell builds itself; an error
  // stops the shell from being built.
  virtual Result<void> initialize(PluginContext& context) = 0;
  // Scripts the shell puts into every page (top-level document, at document
  // start, after the bridge's own script).
  virtual std::vector<std::string> page_scripts() const { return {}; }
  // The plug-in's page-load hook, called after the application-wide one.
  virtual void on_page_load(WebView&, const PageLoadNotice&) {}
};

}  // namespace shell
