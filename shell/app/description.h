#pragma once
// What an application tells the shell before it runs: the shell's defaults
// plus the application's plug-ins and hooks.

#include <memory>
#include <vector>

#include "shell/app/plugin.h"
#include "shell/app/webview.h"
#include "shell/policy/site.h"

namespace shell {

class AppDescription {
 public:
  // The shell's defaults: no plug-ins, no page commands of the
  // application's own, no hooks, an event loop owned by the main thread.
  static AppDescription with_defaults() { return AppDescription(); }

  AppDescription& add_plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
  }
  AppDescription& set_page_load_hook(std::shared_ptr<const PageLoadHook> hook) {
    page_load_hook_ = std::move(hook);
    return *this;
  }

  // The home site every decision starts from (shell/policy/site.h). Unset:
  // no document is the home site's.
  AppDescription& set_site(policy::Site site) {
    site_ = std::move(site);
    return *this;
  }

  std::vector<std::unique_ptr<Plugin>>& plugins() { return plugins_; }
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
  const std::shared_ptr<const PageLoadHook>& page_load_hook() const { return page_load_hook_; }
  const policy::Site& site() const { return site_; }

 private:
  AppDescription() = default;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::shared_ptr<const PageLoadHook> page_load_hook_;
  policy::Site site_;
};

}  // namespace shell
