/*
 * Checks which permissions the catalogue offers to pages and that the program's own access list
 * grants none of them. Catalogue tests build a fresh catalogue, look up a group's manifest by key
 * and compare its permissions and default set with fixed lists or with the command names the
 * bridge and the opener publish. A new command therefore has to appear both in the command list
 * and in the manifest, and it changes the totals expected here. The tests share no state, so they
 * can run in any order.
 */
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "shell/opener/opener_permissions.h"
#include "shell/bridge/permissions.h"
#include "src/acl/page_access.h"

namespace {

using shell::bridge::Manifest;
using shell::bridge::Permission;
using shell::bridge::PermissionCatalogue;

// Makes owned copies, so that a span of views can be compared directly with a vector of strings
// and printed by a failing expectation.
std::vector<std::string> as_strings(std::span<const std::string_view> views) {
  return {views.begin(), views.end()};
}

TEST(PermissionCatalogue, HasElevenGroupsInOrderWith333Permissions) {
  const PermissionCatalogue catalogue = velmor::acl::permission_catalogue();
  // A command takes two permissions, one to allow it and one to deny it, so the four event
  // commands give 8 and the single resources command gives 2. The opener's three commands give 6,
  // and its extra URL permission makes 7. The column adds up to 333.
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"core", 0},       {"app", 30},  {"event", 8},    {"image", 10},
      {"menu", 44},      {"path", 16}, {"resources", 2}, {"tray", 24},
      {"webview", 36},   {"window", 156}, {"opener", 7},
  };
  std::vector<std::pair<std::string, std::size_t>> actual;
  for (const auto& [group, manifest] : catalogue) {
    actual.emplace_back(group, manifest.permissions.size());
  }
  // Vectors compare element by element, so a group that moves fails here even when its count is
  // right.
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(shell::bridge::permission_count(catalogue), 333U);
}

TEST(PermissionCatalogue, CoreDefaultSetBundlesTheOtherDefaultSetsInOrder) {
  const PermissionCatalogue catalogue = velmor::acl::permission_catalogue();
  const Manifest* core = catalogue.find("core");
  ASSERT_NE(core, nullptr);
  ASSERT_TRUE(core->default_set.has_value());
  EXPECT_EQ(core->default_set->identifier, "default");
  // This order is not the catalogue's own: path comes first and app fifth. The opener is not
  // bundled, so its defaults do not come with core's.
  const std::vector<std::string> expected = {
      "path:default",      "event:default", "window:default", "webview:default", "app:default",
      "image:default",     "resources:default", "menu:default", "tray:default",
  };
  EXPECT_EQ(core->default_set->permissions, expected);
  for (const std::string& bundled : expected) {
    // Cuts the name at the colon, so "path:default" gives the group "path", whose manifest must
    // then have a default set for the bundled name to refer to.
    const std::string group = bundled.substr(0, bundled.find(':'));
    const Manifest* manifest = catalogue.find(group);
    ASSERT_NE(manifest, nullptr) << bundled;
    EXPECT_TRUE(manifest->default_set.has_value()) << bundled;
  }
}

// Every command of a group has exactly an allow- and a deny- permission
// naming it, and default sets only name permissions of their own group.
TEST(PermissionCatalogue, GroupsAllowAndDenyEachOfTheirCommands) {
  const PermissionCatalogue catalogue = velmor::acl::permission_catalogue();
  std::vector<shell::bridge::CommandGroup> groups(shell::bridge::builtin_command_groups().begin(),
                                                  shell::bridge::builtin_command_groups().end());
  // The opener's commands come from its own function, so they are appended to a copy of the
  // built-in groups and go through the same checks.
  groups.push_back({"opener", "", shell::opener::opener_commands(), {}});
  for (const auto& group : groups) {
    const Manifest* manifest = catalogue.find(group.key);
    ASSERT_NE(manifest, nullptr) << group.key;
    // A set drops duplicates, so its size equals the list's only when no command is repeated.
    const std::set<std::string_view> distinct(group.commands.begin(), group.commands.end());
    EXPECT_EQ(distinct.size(), group.commands.size()) << group.key << " repeats a command";
    for (const std::string_view command : group.commands) {
      const Permission* allow =
          manifest->permissions.find(shell::bridge::permission_identifier("allow", command));
      const Permission* deny =
          manifest->permissions.find(shell::bridge::permission_identifier("deny", command));
      ASSERT_NE(allow, nullptr) << group.key << ":" << command;
      ASSERT_NE(deny, nullptr) << group.key << ":" << command;
      // The whole list is compared, so a permission that names a second command fails, as does one
      // that both allows and denies.
      EXPECT_EQ(allow->commands_allowed, std::vector<std::string>{std::string(command)});
      EXPECT_TRUE(allow->commands_denied.empty());
      EXPECT_EQ(deny->commands_denied, std::vector<std::string>{std::string(command)});
      EXPECT_TRUE(deny->commands_allowed.empty());
    }
    ASSERT_TRUE(manifest->default_set.has_value()) << group.key;
    // Looks only in this group's manifest. The names need not belong to a command: the opener's
    // "allow-default-urls" passes because it is a permission there.
    for (const std::string& identifier : manifest->default_set->permissions) {
      EXPECT_TRUE(manifest->permissions.contains(identifier)) << group.key << " " << identifier;
    }
  }
}

TEST(PermissionCatalogue, CommandVocabularyHasTheCommandsPagesUse) {
  const auto groups = shell::bridge::builtin_command_groups();
  // An unknown key gives an empty list, so a renamed group shows up as a failed expectation below
  // and not as a bad access.
  const auto group = [&groups](std::string_view key) {
    for (const auto& g : groups) {
      if (g.key == key) {
        return as_strings(g.commands);
      }
    }
    return std::vector<std::string>{};
  };
  const auto has = [](const std::vector<std::string>& commands, std::string_view command) {
    return std::find(commands.begin(), commands.end(), command) != commands.end();
  };
  EXPECT_EQ(group("event"), (std::vector<std::string>{"listen", "unlisten", "emit", "emit_to"}));
  EXPECT_EQ(group("resources"), std::vector<std::string>{"close"});
  // The window group is only searched for these names, while event and resources are compared
  // whole. A further window command passes here but still changes the counts expected of the
  // catalogue.
  const auto window = group("window");
  for (const char* command : {"start_dragging", "toggle_maximize", "close", "minimize",
                              "maximize", "set_title"}) {
    EXPECT_TRUE(has(window, command)) << command;
  }
  EXPECT_EQ(as_strings(shell::opener::opener_commands()),
            (std::vector<std::string>{"open_url", "open_path", "reveal_item"}));
  EXPECT_EQ(shell::bridge::permission_identifier("allow", "start_dragging"),
            "allow-start-dragging");
}

TEST(PermissionCatalogue, OpenerDefaultsOpenUrlsOfFourKinds) {
  const Manifest opener = shell::opener::opener_permission_manifest();
  ASSERT_TRUE(opener.default_set.has_value());
  EXPECT_EQ(opener.default_set->permissions,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item", "allow-default-urls"}));
  // This permission names no command. It carries only the URL patterns, while "allow-open-url" in
  // the same default set is the one named for the command.
  const Permission* urls = opener.permissions.find("allow-default-urls");
  ASSERT_NE(urls, nullptr);
  EXPECT_TRUE(urls->commands_allowed.empty());
  EXPECT_TRUE(urls->scope_denied.empty());
  // Each entry becomes a JSON object with one member, such as {"url": "tel:*"}, and the order of
  // the four counts.
  const std::vector<nlohmann::json> expected = {
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  EXPECT_EQ(urls->scope_allowed, expected);
}

TEST(VelmorAccessControlList, GrantsNothing) {
  const auto list = velmor::acl::access_control_list();
  EXPECT_TRUE(list.allowed_commands.empty());
  EXPECT_TRUE(list.denied_commands.empty());
  EXPECT_TRUE(list.command_scopes.empty());
  EXPECT_TRUE(list.global_scopes.empty());
  EXPECT_FALSE(list.has_app_acl);

  // The authority still carries the full catalogue: a permission can be known by name without
  // being granted to anyone.
  const auto authority = velmor::acl::make_access_authority();
  EXPECT_FALSE(authority->has_app_acl());
  EXPECT_EQ(shell::bridge::permission_count(authority->catalogue()), 333U);
}

}  // namespace
