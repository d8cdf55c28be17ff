#include "shell/app/app_core.h"

#include "shell/bridge/run_key.h"

namespace shell {

AppCore::AppCore(AppDescription description, AppConfig config)
    : description_(std::move(description)),
      config_(std::move(config)),
      commands_(std::make_unique<bridge::CommandTable>()) {}

AppCore::~AppCore() = default;

Result<void> AppCore::build() {
  auto key = bridge::generate_run_key();
  if (!key) return Error{"cannot draw the bridge's run key: " + key.error().message};
  run_key_ = std::move(key).value();
  if (auto script = scripts::bridge_script(run_key_, scripts::Transport::webkit); !script) return script.error();

  PluginContext context{services_, *commands_};
  for (auto& plugin : description_.plugins()) {
    if (auto initialised = plugin->initialize(context); !initialised) {
      return Error{"plugin " + std::string(plugin->name()) + " failed to initialise: " + initialised.error().message};
    }
  }
  if (!config_.authority) return Error{"the application configuration has no access authority"};
  bridge_ = std::make_unique<bridge::Bridge>(run_key_, config_.settings.front_end.location, config_.authority,
                                             std::move(*commands_), bridge::no_application_commands());
  return {};
}

Result<std::string> AppCore::start_address(const WindowSettings& window) const {
  if (const auto* external = std::get_if<ExternalAddress>(&window.start_address)) return external->url.href();
  if (const auto* custom = std::get_if<CustomSchemeAddress>(&window.start_address)) return custom->url.href();
  const auto& path = std::get<AppPath>(window.start_address).path;
  auto url = url::Url::parse(path, &settings().front_end.location);
  if (!url) return Error{"the start path " + path + " does not resolve against the front end's location"};
  return url->href();
}

std::vector<std::string> AppCore::page_scripts(scripts::Transport transport) const {
  std::vector<std::string> result;
  // The key was checked when the shell was built.
  if (auto bridge = scripts::bridge_script(run_key_, transport)) result.push_back(std::move(bridge).value());
  result.emplace_back(scripts::drag_region_script());
  for (const auto& plugin : description_.plugins()) {
    for (auto& script : plugin->page_scripts()) result.push_back(std::move(script));
  }
  return result;
}

void AppCore::notify_page_load(WebView& view, std::string_view source, PageLoadPhase phase) {
  auto url = url::Url::parse(source);
  if (!url) return;
  const PageLoadNotice notice{*url, phase};
  if (const auto& hook = description_.page_load_hook()) (*hook)(view, notice);
  std::lock_guard lock(plugin_hooks_mutex_);
  for (auto& plugin : description_.plugins()) plugin->on_page_load(view, notice);
}

std::optional<std::string> AppCore::handle_bridge_message(std::string_view message, const BridgeCaller& caller) {
  if (!bridge_) return std::nullopt;
  auto reply = bridge_->handle(message, caller);
  if (!reply) return std::nullopt;
  return reply->to_text();
}

}  // namespace shell
