/*
 * Builds the permission catalogue from fixed tables of command names. Each row of kCommandGroups
 * ties a group key to its commands and to those its default set allows. command_group_manifest
 * expands a row into an allow and a deny permission per command plus the default set, and
 * builtin_permission_manifests puts the core manifest first and the rows after it. The tables are
 * constant and hold only views of literals, while the manifests own copies of the strings, so a
 * caller may change its catalogue freely.
 */
#include "shell/bridge/permissions.h"

#include <array>
#include <utility>

namespace shell::bridge {
namespace {

using namespace std::string_view_literals;

// The sv suffix is needed: std::array deduces its element type from the initializers, and
// CommandGroup's spans view arrays of string_view, not of const char*. A name added here gains its
// two permissions but stays out of the default set until it is also listed in kAppDefaults.
constexpr std::array kAppCommands = {
    "version"sv,          "name"sv,
    "shell_version"sv,    "identifier"sv,
    "bundle_type"sv,      "locale"sv,
    "app_show"sv,         "app_hide"sv,
    "default_window_icon"sv, "set_app_theme"sv,
    "set_dock_visibility"sv, "fetch_data_store_identifiers"sv,
    "remove_data_store"sv, "register_listener"sv,
    "remove_listener"sv,
};
// Names here must also stand in kAppCommands, because the default set refers to permissions by
// identifier and those are made only from the command list. Showing or hiding the application,
// changing its theme and removing data stores are left out and need a permission of their own.
constexpr std::array kAppDefaults = {
    "version"sv, "name"sv, "shell_version"sv, "identifier"sv, "bundle_type"sv, "locale"sv,
};

// Serves as both the command list and the default list of its group, so a name added here is at
// once allowed by the default set.
constexpr std::array kEventCommands = {"listen"sv, "unlisten"sv, "emit"sv, "emit_to"sv};

constexpr std::array kImageCommands = {
    "new"sv, "from_bytes"sv, "from_path"sv, "rgba"sv, "size"sv,
};

// Also the group's default list: a command added here is bundled into "default", including those
// that change the application's menu.
constexpr std::array kMenuCommands = {
    "new"sv,           "append"sv,
    "prepend"sv,       "insert"sv,
    "remove"sv,        "remove_at"sv,
    "items"sv,         "get"sv,
    "popup"sv,         "create_default"sv,
    "set_as_app_menu"sv, "set_as_window_menu"sv,
    "text"sv,          "set_text"sv,
    "is_enabled"sv,    "set_enabled"sv,
    "set_accelerator"sv, "set_as_windows_menu_for_nsapp"sv,
    "set_as_help_menu_for_nsapp"sv, "is_checked"sv,
    "set_checked"sv,   "set_icon"sv,
};

constexpr std::array kPathCommands = {
    "resolve_directory"sv, "resolve"sv, "normalize"sv, "join"sv,
    "dirname"sv,           "extname"sv, "basename"sv,  "is_absolute"sv,
};

constexpr std::array kResourcesCommands = {"close"sv};

constexpr std::array kTrayCommands = {
    "new"sv,          "get_by_id"sv,
    "remove_by_id"sv, "set_icon"sv,
    "set_menu"sv,     "set_tooltip"sv,
    "set_title"sv,    "set_visible"sv,
    "set_temp_dir_path"sv, "set_icon_as_template"sv,
    "set_show_menu_on_left_click"sv, "get_rect"sv,
};

// Creating, closing, moving or reparenting a web view and clearing browsing data are commands but
// not defaults; only the four names in kWebviewDefaults are bundled.
constexpr std::array kWebviewCommands = {
    "get_all_webviews"sv,      "create_webview"sv,
    "create_webview_window"sv, "webview_position"sv,
    "webview_size"sv,          "webview_close"sv,
    "webview_show"sv,          "webview_hide"sv,
    "set_webview_size"sv,      "set_webview_position"sv,
    "set_webview_focus"sv,     "set_webview_zoom"sv,
    "set_webview_background_color"sv, "set_webview_auto_resize"sv,
    "reparent"sv,              "print"sv,
    "clear_all_browsing_data"sv, "internal_toggle_devtools"sv,
};
constexpr std::array kWebviewDefaults = {
    "get_all_webviews"sv, "webview_position"sv, "webview_size"sv, "internal_toggle_devtools"sv,
};

// A new query has to be added to kWindowDefaults as well if the default set is to cover it;
// nothing derives one list from the other.
constexpr std::array kWindowCommands = {
    // Queries.
    "get_all_windows"sv, "scale_factor"sv, "inner_position"sv, "outer_position"sv,
    "inner_size"sv, "outer_size"sv, "is_fullscreen"sv, "is_minimized"sv, "is_maximized"sv,
    "is_focused"sv, "is_decorated"sv, "is_resizable"sv, "is_maximizable"sv,
    "is_minimizable"sv, "is_closable"sv, "is_visible"sv, "is_enabled"sv,
    "is_always_on_top"sv, "title"sv, "theme"sv, "current_monitor"sv, "primary_monitor"sv,
    "monitor_from_point"sv, "available_monitors"sv, "cursor_position"sv,
    // Life cycle and state.
    "create"sv, "show"sv, "hide"sv, "close"sv, "destroy"sv, "center"sv, "maximize"sv,
    "unmaximize"sv, "toggle_maximize"sv, "internal_toggle_maximize"sv, "minimize"sv,
    "unminimize"sv, "set_focus"sv, "set_focusable"sv, "set_fullscreen"sv,
    "set_simple_fullscreen"sv, "request_user_attention"sv, "start_dragging"sv,
    "start_resize_dragging"sv,
    // Appearance and behaviour.
    "set_title"sv, "set_icon"sv, "set_theme"sv, "set_background_color"sv,
    "set_title_bar_style"sv, "set_decorations"sv, "set_shadow"sv, "set_effects"sv,
    "set_enabled"sv, "set_resizable"sv, "set_maximizable"sv, "set_minimizable"sv,
    "set_closable"sv, "set_always_on_top"sv, "set_always_on_bottom"sv,
    "set_visible_on_all_workspaces"sv, "set_content_protected"sv, "set_skip_taskbar"sv,
    "set_size"sv, "set_min_size"sv, "set_max_size"sv, "set_size_constraints"sv,
    "set_position"sv, "set_prevent_overflow"sv, "set_traffic_light_position"sv,
    // Cursor.
    "set_cursor_grab"sv, "set_cursor_visible"sv, "set_cursor_icon"sv,
    "set_cursor_position"sv, "set_ignore_cursor_events"sv,
    // Taskbar and dock.
    "set_progress_bar"sv, "set_badge_count"sv, "set_badge_label"sv, "set_overlay_icon"sv,
};
// The whole query block of kWindowCommands plus internal_toggle_maximize. The plain
// toggle_maximize is not bundled, nor is any other command that changes a window.
constexpr std::array kWindowDefaults = {
    "get_all_windows"sv, "scale_factor"sv, "inner_position"sv, "outer_position"sv,
    "inner_size"sv, "outer_size"sv, "is_fullscreen"sv, "is_minimized"sv, "is_maximized"sv,
    "is_focused"sv, "is_decorated"sv, "is_resizable"sv, "is_maximizable"sv,
    "is_minimizable"sv, "is_closable"sv, "is_visible"sv, "is_enabled"sv,
    "is_always_on_top"sv, "title"sv, "theme"sv, "current_monitor"sv, "primary_monitor"sv,
    "monitor_from_point"sv, "available_monitors"sv, "cursor_position"sv,
    "internal_toggle_maximize"sv,
};

// Row order becomes catalogue order, because the catalogue keeps insertion order. Rows that name
// the same array twice bundle all their commands by default; app, webview and window pass a
// shorter list. The spans point at the arrays above, which live as long as the program.
constexpr std::array kCommandGroups = {
    CommandGroup{"app", "The application's name, version, visibility and data stores.",
                 kAppCommands, kAppDefaults},
    CommandGroup{"event", "Events between pages and the shell.", kEventCommands,
                 kEventCommands},
    CommandGroup{"image", "Images for icons.", kImageCommands, kImageCommands},
    CommandGroup{"menu", "Native menus.", kMenuCommands, kMenuCommands},
    CommandGroup{"path", "Well-known folders and path arithmetic.", kPathCommands,
                 kPathCommands},
    CommandGroup{"resources", "Native objects a page holds handles to.", kResourcesCommands,
                 kResourcesCommands},
    CommandGroup{"tray", "The system-tray icon.", kTrayCommands, kTrayCommands},
    CommandGroup{"webview", "Web views inside windows.", kWebviewCommands, kWebviewDefaults},
    CommandGroup{"window", "Native windows.", kWindowCommands, kWindowDefaults},
};

// Core's default set bundles the others' in this order.
constexpr std::array kCoreDefaultBundle = {
    "path"sv, "event"sv, "window"sv, "webview"sv, "app"sv,
    "image"sv, "resources"sv, "menu"sv, "tray"sv,
};

}  // namespace

// The span views static data, so callers may keep it.
std::span<const CommandGroup> builtin_command_groups() { return kCommandGroups; }

// Each underscore becomes exactly one hyphen, so the reserved length is exact. Names that differ
// only in '_' against '-' would share an identifier, and a manifest keeps just the first of them.
std::string permission_identifier(std::string_view verb, std::string_view command) {
  std::string identifier;
  identifier.reserve(verb.size() + 1 + command.size());
  identifier.append(verb);
  identifier.push_back('-');
  for (const char c : command) {
    identifier.push_back(c == '_' ? '-' : c);
  }
  return identifier;
}

// Inserts the allow permission and then the deny permission of each command, in list order; a
// repeated command adds nothing, since insert keeps the existing entry. The default set is present
// even when default_commands is empty.
Manifest command_group_manifest(std::string_view description,
                                std::span<const std::string_view> commands,
                                std::span<const std::string_view> default_commands) {
  Manifest manifest;
  for (const std::string_view command : commands) {
    Permission allow;
    allow.identifier = permission_identifier("allow", command);
    allow.description = "Enables the " + std::string(command) + " command without any scope.";
    allow.commands_allowed.emplace_back(command);
    // The key is copied out first: insert takes key and value by value, and the order in which
    // arguments are initialized is unspecified, so reading allow.identifier in the same call could
    // find it already moved from.
    std::string allow_identifier = allow.identifier;
    manifest.permissions.insert(std::move(allow_identifier), std::move(allow));

    Permission deny;
    deny.identifier = permission_identifier("deny", command);
    deny.description = "Denies the " + std::string(command) + " command without any scope.";
    deny.commands_denied.emplace_back(command);
    std::string deny_identifier = deny.identifier;
    manifest.permissions.insert(std::move(deny_identifier), std::move(deny));
  }
  PermissionSet defaults;
  defaults.identifier = std::string(kDefaultSetIdentifier);
  defaults.description = std::string(description);
  for (const std::string_view command : default_commands) {
    // Built by the same function as the permission keys, so both spellings agree. The set stores
    // plain identifiers because they belong to this same manifest.
    defaults.permissions.push_back(permission_identifier("allow", command));
  }
  manifest.default_set = std::move(defaults);
  return manifest;
}

PermissionCatalogue builtin_permission_manifests() {
  PermissionCatalogue catalogue;

  Manifest core;
  PermissionSet core_defaults;
  core_defaults.identifier = std::string(kDefaultSetIdentifier);
  core_defaults.description = "The default permissions of every core group.";
  for (const std::string_view group : kCoreDefaultBundle) {
    // These sets live in other manifests, so each name carries its group, as in "path:default".
    core_defaults.permissions.push_back(std::string(group) + ":" +
                                        std::string(kDefaultSetIdentifier));
  }
  core.default_set = std::move(core_defaults);
  // Inserted before the loop so that core comes first in the catalogue.
  catalogue.insert(std::string(kCoreGroup), std::move(core));

  for (const CommandGroup& group : kCommandGroups) {
    catalogue.insert(std::string(group.key),
                     command_group_manifest(group.description, group.commands,
                                            group.default_commands));
  }
  return catalogue;
}

std::size_t permission_count(const PermissionCatalogue& catalogue) {
  std::size_t count = 0;
  for (const auto& [key, manifest] : catalogue) {
    // Default sets are not counted. The image group's five commands add 10, and core adds 0.
    count += manifest.permissions.size();
  }
  return count;
}

}  // namespace shell::bridge
