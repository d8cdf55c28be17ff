#include "src/config/app_config.h"

#include "icons/default_window_icon.h"
#include "shell/bridge/authority.h"
#include "src/acl/page_access.h"
#include "src/config/home_site.h"

namespace velmor {
namespace {

shell::Result<shell::url::Url> parse_address(std::string_view text) {
  auto url = shell::url::Url::parse(text);
  if (!url) return shell::Error{"invalid URL \"" + std::string(text) + "\""};
  return std::move(*url);
}

shell::Result<shell::WindowSettings> main_window() {
  auto start = parse_address(home_site::site().start_address());
  if (!start) return start.error();

  shell::WindowSettings w;
  w.label = "main";
  w.create_at_start = true;
  w.start_address = shell::ExternalAddress{std::move(start).value()};
  w.title = std::string(kProductName);
  w.width = 1440;
  w.height = 900;
  w.min_width = 1024;
  w.min_height = 640;
  // Every other field keeps its default, which is the value this window
  // wants: resizable, maximizable, minimizable, closable, visible, focused,
  // decorated, not centred, no position, zoom keys off, drag-and-drop on,
  // the persistent profile in the per-user data folder.
  return w;
}

}  // namespace

shell::Result<shell::AppConfig> build_app_config(shell::AssetTable assets) {
  shell::Identity identity{std::string(kProductName), std::string(kVersion), std::string(kIdentifier), std::nullopt};

  auto window = main_window();
  if (!window) return window.error();

  auto front_end_location = parse_address(home_site::site().start_address());
  if (!front_end_location) return front_end_location.error();

  shell::BundleSettings bundle;
  bundle.icons = {"icons/icon.png", "icons/icon.ico"};
  bundle.webview_install = {shell::WebViewInstallMode::kDownloadBootstrapper, true, std::nullopt};

  shell::Settings settings{
      .identity = std::move(identity),
      .windows = {std::move(window).value()},
      .front_end = {.location = std::move(front_end_location).value(), .dev_url = {}, .features = {}, .watched_folders = {}},
      .security = {},  // no CSP, direct bridge, no asset protocol, no frozen prototype
      .app = {},       // no global API object, no tray icon
      .bundle = std::move(bundle),
      .plugins = {},
  };

  auto version = shell::SemVer::parse(kVersion);
  if (!version) return version.error();
  shell::PackageInfo package{std::string(kProductName), std::move(version).value(), "", "", "velmor"};

  shell::WindowIcon icon{icons::kDefaultWindowIconWidth, icons::kDefaultWindowIconHeight,
                         std::span<const std::uint8_t>(icons::kDefaultWindowIconRgba)};

  return shell::AppConfig(std::move(settings), std::move(package), icon, assets, acl::make_access_authority());
}

}  // namespace velmor
