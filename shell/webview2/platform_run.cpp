// shell::platform::run for Windows: the AppCore seen through EngineClient.
#include "shell/app/platform.h"
#include "shell/app/run.h"
#include "shell/platform/user_folders.h"
#include "shell/webview2/event_loop.h"
#include "shell/platform/win/text.h"

namespace shell::platform {
namespace {

// Forwards the engine's calls to the core and adds what the core cannot know itself, such as the
// script transport and the labels of the calling view. It holds only a reference, so the core has
// to outlive it.
class CoreClient final : public webview2::EngineClient {
 public:
  explicit CoreClient(AppCore& core) : core_(core) {}
  ServiceRegistry& services() override { return core_.services(); }
  std::vector<std::string> page_scripts() override { return core_.page_scripts(scripts::Transport::webview2); }
  void page_load(WebView& view, std::string_view source, PageLoadPhase phase) override {
    core_.notify_page_load(view, source, phase);
  }
  std::optional<std::string> web_message(WebView& view, std::string_view message,
                                         std::string_view page_url) override {
    return core_.handle_bridge_message(message, BridgeCaller{view.window_label(), view.label(), page_url, false});
  }

 private:
  AppCore& core_;
};

}  // namespace

// Turns the settings into window options first and starts the event loop last. The client is a
// function-local static, so it stays bound to the core of the first call; a second call with
// another core would still reach the first.
Error run(AppCore& core) {
  const Settings& settings = core.settings();
  std::vector<webview2::WindowOptions> to_create;
  for (const auto& window : settings.windows) {
    if (!window.create_at_start) continue;
    auto address = core.start_address(window);
    // Every start address is resolved before the loop starts, so a bad one ends the run before any
    // window is passed on.
    if (!address) fatal("Failed to setup app: " + address.error().message);
    webview2::WindowOptions options;
    options.label = window.label;
    options.title = window.title;
    options.width = window.width;
    options.height = window.height;
    options.min_width = window.min_width;
    options.min_height = window.min_height;
    options.max_width = window.max_width;
    options.max_height = window.max_height;
    options.start_url = win::to_utf16(address.value());
    // A window's own folder wins. Otherwise windows share one folder under local app data, named
    // by the identifier: base C:\Data and identifier demo give C:\Data\demo. With no base or an
    // empty identifier, data_folder keeps its default.
    if (window.data_directory) {
      options.data_folder = win::to_utf16(*window.data_directory);
    } else if (auto base = local_app_data_folder(); base && !settings.identity.identifier.empty()) {
      options.data_folder = win::to_utf16(*base + "\\" + settings.identity.identifier);
    }
    options.icon = core.config().default_window_icon;
    options.zoom_hotkeys_enabled = window.zoom_hotkeys_enabled;
    options.devtools = window.devtools.value_or(false);
    options.follow_system_theme = !window.theme.has_value();
    to_create.push_back(std::move(options));
  }
  // Lives until the process ends, like the core.
  static CoreClient client(core);
  return webview2::run_event_loop(client, std::move(to_create), webview2::default_runtime_search());
}

}  // namespace shell::platform
