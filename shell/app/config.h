#pragma once
// The application configuration: the one value an application hands to
// shell::run. Built once, read-only afterwards.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "shell/app/semver.h"
#include "shell/app/settings.h"

namespace shell {

namespace bridge {
class AccessAuthority;
}

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// A window icon as straight (not premultiplied) RGBA rows, top row first.
// Refers to a compiled-in table; never copied.
struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

// Files the shell serves from inside the program under its internal scheme.
struct Asset {
  std::string_view path;
  std::span<const std::uint8_t> content;
};
using AssetTable = std::span<const Asset>;

struct AppConfig {
  AppConfig(Settings settings, PackageInfo package, std::optional<WindowIcon> icon, AssetTable assets,
            std::shared_ptr<const bridge::AccessAuthority> authority);
  AppConfig(AppConfig&&) noexcept;
  AppConfig& operator=(AppConfig&&) noexcept;
  ~AppConfig();

  Settings settings;
  PackageInfo package;
  std::optional<WindowIcon> default_window_icon;
  AssetTable assets;
  // Shared with the bridge, which asks it under its own lock.
  std::shared_ptr<const bridge::AccessAuthority> authority;

  // The name windows, dialogs and the shell's pages show: the identity's
  // product name, else the package's.
  std::string product_name() const { return settings.identity.product_name.value_or(package.name); }
};

}  // namespace shell
