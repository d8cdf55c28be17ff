/*
 * Builds the configuration by moving in settings, package and authority; icon pixels and assets
 * stay views, so their storage must outlive it.
 */
#include "shell/app/config.h"

#include "shell/bridge/authority.h"

namespace shell {

AppConfig::AppConfig(Settings settings_, PackageInfo package_, std::optional<WindowIcon> icon, AssetTable assets_,
                     std::shared_ptr<const bridge::AccessAuthority> authority_)
    : settings(std::move(settings_)),
      package(std::move(package_)),
      default_window_icon(icon),
      assets(assets_),
      authority(std::move(authority_)) {}
// User-declared moves delete the implicit copies, so a configuration can only be handed on.
AppConfig::AppConfig(AppConfig&&) noexcept = default;
AppConfig& AppConfig::operator=(AppConfig&&) noexcept = default;
AppConfig::~AppConfig() = default;

}  // namespace shell
