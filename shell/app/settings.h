#pragma once
// The settings record: everything the shell needs to know about an
// application, fixed at build time and read-only once the shell holds it.
// Sizes are logical (device-independent) pixels.

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/url/url.h"

namespace shell {

// Where a web view starts: an absolute http(s) URL, a path resolved against
// the front-end location, or an address in a custom scheme.
struct ExternalAddress {
  url::Url url;
};
struct AppPath {
  std::string path;
};
struct CustomSchemeAddress {
  url::Url url;
};
using WebViewAddress = std::variant<ExternalAddress, AppPath, CustomSchemeAddress>;

struct Identity {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;  // reverse-domain form; names the per-user data folder
  std::optional<std::string> main_executable_name;
};

enum class ColourTheme { kLight, kDark };
enum class BackgroundThrottling { kDisabled, kSuspend, kThrottle };

struct MonitorOverflowPrevention {
  std::optional<double> margin;  // nullopt: on, without a margin
};

struct WindowSettings {
  // Identity and content.
  std::string label;
  bool create_at_start = true;
  WebViewAddress start_address = AppPath{"index.html"};
  std::string title;
  std::optional<std::string> parent_label;
  std::optional<std::string> window_class_name;

  // Geometry (inner, client-area size).
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool centred = false;
  std::optional<MonitorOverflowPrevention> prevent_overflow;

  // Behaviour and appearance.
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool focused = true;
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<ColourTheme> theme;
  std::optional<std::uint32_t> background_colour;  // 0xRRGGBBAA
  std::optional<std::vector<std::string>> window_effects;

  // The window's web view.
  std::optional<std::string> user_agent;
  bool incognito = false;
  std::optional<std::string> data_directory;  // unset: the per-user data folder
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool javascript_disabled = false;
  std::optional<bool> devtools;
  std::optional<BackgroundThrottling> background_throttling;
  std::optional<std::string> proxy_url;
  std::optional<std::string> additional_browser_args;
  bool use_https_scheme = false;
};

struct FrontEnd {
  url::Url location;  // base for application paths; the application's own origin
  std::optional<url::Url> dev_url;
  std::vector<std::string> features;
  std::vector<std::string> watched_folders;
};

struct AssetProtocol {
  bool enabled = false;
  std::vector<std::string> scope;
};

enum class BridgePattern { kDirect, kIsolation };

struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  std::map<std::string, std::string> headers;
  std::vector<std::string> capabilities;
  bool dangerous_disable_csp_modification = false;
  AssetProtocol asset_protocol;
  BridgePattern pattern = BridgePattern::kDirect;
  bool freeze_prototype = false;
};

struct TrayIcon {
  std::string icon_path;
};

struct AppSwitches {
  bool inject_global_api = false;
  std::optional<TrayIcon> tray_icon;
  bool macos_private_api = false;
};

enum class WebViewInstallMode { kDownloadBootstrapper, kEmbedBootstrapper, kOfflineInstaller, kFixedRuntime, kSkip };

struct WebViewInstall {
  WebViewInstallMode mode = WebViewInstallMode::kDownloadBootstrapper;
  bool silent = true;
  std::optional<std::string> fixed_runtime_path;  // only for FixedRuntime
};

struct BundleSettings {
  std::vector<std::string> icons;
  WebViewInstall webview_install;
  std::optional<std::string> publisher;
  std::optional<std::string> copyright;
  std::optional<std::string> category;
  std::optional<std::string> homepage;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
};

// Plug-in name -> free-form settings tree (JSON text).
using PluginSettings = std::map<std::string, std::string>;

struct Settings {
  Identity identity;
  std::vector<WindowSettings> windows;
  FrontEnd front_end;
  SecuritySettings security;
  AppSwitches app;
  BundleSettings bundle;
  PluginSettings plugins;
};

}  // namespace shell
