/*
 * Pins the values build_app_config produces from an empty argument: identity, the single window,
 * front end, security, bundle, icon and authority. The fixture builds a new configuration before
 * each test and the accessors hand out references into it, so a test cannot affect the next one. A
 * deliberate change to a default has to be made here as well. The last test works without the
 * fixture because it needs two configurations at once.
 */
#include "src/config/app_config.h"

#include <gtest/gtest.h>

#include "icons/default_window_icon.h"
#include "shell/bridge/authority.h"

namespace velmor {
namespace {

class AppConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = build_app_config({});
    // A fatal failure in SetUp makes GoogleTest skip the test body, so config() is not called on
    // an empty optional.
    ASSERT_TRUE(built.ok()) << built.error().message;
    config_.emplace(std::move(built).value());
  }
  const shell::AppConfig& config() const { return *config_; }
  // Uses at(), so an empty window list throws and fails the test, where an index would be
  // undefined behaviour.
  const shell::WindowSettings& window() const { return config().settings.windows.at(0); }

 private:
  std::optional<shell::AppConfig> config_;
};

TEST_F(AppConfigTest, IdentityAndPackage) {
  const auto& id = config().settings.identity;
  EXPECT_EQ(id.product_name, "Velmor");
  EXPECT_EQ(id.version, "1.0.0");
  EXPECT_EQ(id.identifier, "io.velmor.desktop");
  EXPECT_FALSE(id.main_executable_name.has_value());

  const auto& package = config().package;
  EXPECT_EQ(package.name, "Velmor");
  // The version is held twice, as the text "1.0.0" in the identity and as parsed numbers here, and
  // both must change together.
  EXPECT_EQ(package.version, (shell::SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(package.package_name, "velmor");
  EXPECT_TRUE(package.authors.empty());
  EXPECT_TRUE(package.description.empty());
}

TEST_F(AppConfigTest, OneMainWindowOnTheHomeSite) {
  ASSERT_EQ(config().settings.windows.size(), 1u);
  const auto& w = window();
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create_at_start);
  EXPECT_EQ(w.title, "Velmor");
  // get_if gives null when the address holds another alternative, so the pointer is asserted
  // before the URL is read through it.
  const auto* start = std::get_if<shell::ExternalAddress>(&w.start_address);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->url.href(), "https://velmor.test/");
  EXPECT_FALSE(w.parent_label.has_value());
  EXPECT_FALSE(w.window_class_name.has_value());
}

// The window opens at 1440 by 900 and has a lower limit of 1024 by 640 but no upper one. Position
// is left unset and centring is off, so the configuration itself does not say where the window
// goes.
TEST_F(AppConfigTest, Geometry) {
  const auto& w = window();
  EXPECT_EQ(w.width, 1440.0);
  EXPECT_EQ(w.height, 900.0);
  EXPECT_EQ(w.min_width, 1024.0);
  EXPECT_EQ(w.min_height, 640.0);
  EXPECT_FALSE(w.max_width.has_value());
  EXPECT_FALSE(w.max_height.has_value());
  EXPECT_FALSE(w.x.has_value());
  EXPECT_FALSE(w.y.has_value());
  EXPECT_FALSE(w.centred);
  EXPECT_FALSE(w.prevent_overflow.has_value());
}

TEST_F(AppConfigTest, BehaviourFlags) {
  const auto& w = window();
  // The name travels with the value because a bare true or false in a failure message would not
  // say which flag was wrong.
  struct Flag {
    const char* name;
    bool value;
    bool expected;
  };
  const Flag flags[] = {
      {"resizable", w.resizable, true},
      {"maximizable", w.maximizable, true},
      {"minimizable", w.minimizable, true},
      {"closable", w.closable, true},
      {"visible", w.visible, true},
      {"focused", w.focused, true},
      {"focusable", w.focusable, true},
      {"decorations", w.decorations, true},
      {"shadow", w.shadow, true},
      {"fullscreen", w.fullscreen, false},
      {"maximized", w.maximized, false},
      {"transparent", w.transparent, false},
      {"always_on_top", w.always_on_top, false},
      {"always_on_bottom", w.always_on_bottom, false},
      {"visible_on_all_workspaces", w.visible_on_all_workspaces, false},
      {"content_protected", w.content_protected, false},
      {"skip_taskbar", w.skip_taskbar, false},
      {"incognito", w.incognito, false},
      {"drag_drop_enabled", w.drag_drop_enabled, true},
      {"zoom_hotkeys_enabled", w.zoom_hotkeys_enabled, false},
      {"browser_extensions_enabled", w.browser_extensions_enabled, false},
      {"javascript_disabled", w.javascript_disabled, false},
      {"use_https_scheme", w.use_https_scheme, false},
  };
  for (const auto& flag : flags) EXPECT_EQ(flag.value, flag.expected) << flag.name;
  // These settings are expected to be unset, and one that is set makes the whole expression true.
  // The failure does not tell which one it was.
  EXPECT_FALSE(w.theme || w.background_colour || w.window_effects || w.user_agent || w.data_directory ||
               w.devtools || w.background_throttling || w.proxy_url || w.additional_browser_args);
}

TEST_F(AppConfigTest, FrontEndIsTheHomeSiteParsedSeparately) {
  // The front end's address is stored apart from the window's start address, so a change of home
  // site has to reach both. No assets are embedded, which fits a front end loaded from a URL.
  const auto& front_end = config().settings.front_end;
  EXPECT_EQ(front_end.location.href(), "https://velmor.test/");
  EXPECT_FALSE(front_end.dev_url.has_value());
  EXPECT_TRUE(front_end.features.empty());
  EXPECT_TRUE(config().assets.empty());
}

TEST_F(AppConfigTest, SecurityAndSwitches) {
  const auto& security = config().settings.security;
  EXPECT_FALSE(security.csp.has_value());
  EXPECT_FALSE(security.dev_csp.has_value());
  EXPECT_TRUE(security.headers.empty());
  // No capabilities are configured, in line with the authority test below, where commands are
  // refused.
  EXPECT_TRUE(security.capabilities.empty());
  EXPECT_FALSE(security.dangerous_disable_csp_modification);
  EXPECT_FALSE(security.asset_protocol.enabled);
  EXPECT_TRUE(security.asset_protocol.scope.empty());
  EXPECT_EQ(security.pattern, shell::BridgePattern::kDirect);
  EXPECT_FALSE(security.freeze_prototype);

  EXPECT_FALSE(config().settings.app.inject_global_api);
  EXPECT_FALSE(config().settings.app.tray_icon.has_value());
  EXPECT_TRUE(config().settings.plugins.empty());
}

TEST_F(AppConfigTest, BundleSettings) {
  const auto& bundle = config().settings.bundle;
  EXPECT_EQ(bundle.icons, (std::vector<std::string>{"icons/icon.png", "icons/icon.ico"}));
  EXPECT_EQ(bundle.webview_install.mode, shell::WebViewInstallMode::kDownloadBootstrapper);
  EXPECT_TRUE(bundle.webview_install.silent);
  // A fixed runtime path is absent because the chosen mode downloads a bootstrapper.
  EXPECT_FALSE(bundle.webview_install.fixed_runtime_path.has_value());
  EXPECT_FALSE(bundle.publisher || bundle.copyright || bundle.category || bundle.homepage);
}

TEST_F(AppConfigTest, IconRefersToTheCompiledInTable) {
  ASSERT_TRUE(config().default_window_icon.has_value());
  const auto& icon = *config().default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 by 32 pixels at 4 bytes each make 4096 bytes. Comparing the data pointer then shows that
  // the icon only views the table, which must therefore outlive the configuration.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.rgba.data(), &icons::kDefaultWindowIconRgba[0]) << "the table is referred to, not copied";
}

TEST_F(AppConfigTest, AuthorityGrantsNothing) {
  ASSERT_NE(config().authority, nullptr);
  EXPECT_FALSE(config().authority->has_app_acl());
  auto page = shell::url::Url::parse("https://velmor.test/");
  const auto origin = shell::bridge::CallerOrigin::local(page);
  // Covers built-in window and event commands, an opener command and a plain name without a group.
  // Each is asked for from the main window and the home site, and still no access is resolved.
  for (const char* command : {"window:start_dragging", "event:listen", "opener:open_url", "greet"}) {
    EXPECT_FALSE(config().authority->resolve_access({command, "main", "main", origin}).has_value()) << command;
  }
}

TEST(AppConfig, EachCallBuildsItsOwnValue) {
  auto a = build_app_config({});
  auto b = build_app_config({});
  ASSERT_TRUE(a.ok() && b.ok());
  // Compares addresses, since the texts are equal in both. Together with the authority pointers
  // this shows that changing one configuration's window title or replacing its authority leaves
  // the other alone.
  EXPECT_NE(&a.value().settings.windows[0].title, &b.value().settings.windows[0].title);
  EXPECT_NE(a.value().authority, b.value().authority);
}

}  // namespace
}  // namespace velmor
