#pragma once
// The engine-independent part of a running shell: what the backends share.
// A backend owns the windows and the event loop and translates engine events
// into calls on this object; everything decided here is plain C++.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app/config.h"
#include "shell/app/description.h"
#include "shell/bridge/bridge.h"
#include "shell/registry/service_registry.h"
#include "shell/scripts/page_scripts.h"

namespace shell {

// Who made a bridge call, as the engine reports it.
using BridgeCaller = bridge::Caller;

class AppCore {
 public:
  AppCore(AppDescription description, AppConfig config);
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;
  ~AppCore();

  // Registers the built-in services, draws the bridge's run key and
  // initialises the plug-ins in the order they were added.
  Result<void> build();

  const AppConfig& config() const { return config_; }
  const Settings& settings() const { return config_.settings; }
  ServiceRegistry& services() { return services_; }

  // Where a window's web view starts: its external or custom-scheme address,
  // or its application path resolved against the front-end location.
  Result<std::string> start_address(const WindowSettings& window) const;

  // Scripts for every page, in injection order: the bridge, then the
  // shell's drag-region script, then the plug-ins' scripts.
  std::vector<std::string> page_scripts(scripts::Transport transport) const;

  // A top-level load of `view` started or finished at `source`. Sources that
  // do not parse as absolute URLs raise no notice. The application's hook
  // runs first, then the plug-ins' hooks under their lock.
  void notify_page_load(WebView& view, std::string_view source, PageLoadPhase phase);

  // One message from a page. Returns the reply text to send back, or
  // nothing when the message gets no answer at all.
  std::optional<std::string> handle_bridge_message(std::string_view message, const BridgeCaller& caller);

 private:
  AppDescription description_;
  AppConfig config_;
  ServiceRegistry services_;
  std::unique_ptr<bridge::CommandTable> commands_;
  std::unique_ptr<bridge::Bridge> bridge_;
  std::string run_key_;
  std::mutex plugin_hooks_mutex_;
};

}  // namespace shell
