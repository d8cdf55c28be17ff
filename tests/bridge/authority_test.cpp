// The access authority with a list that does grant things, so that every
// step of the lookup is exercised (Velmor's own list is empty).

#include "shell/bridge/authority.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using shell::bridge::AccessAuthority;
using shell::bridge::AccessControlList;
using shell::bridge::AccessQuery;
using shell::bridge::CallerOrigin;
using shell::bridge::Grant;
using shell::bridge::GrantOrigin;
using shell::bridge::Scope;
using shell::url::Url;

// With the defaults the grant names no web-view pattern and adds no scope. A number passed as
// scope is a key into command_scopes.
Grant grant(GrantOrigin origin, std::vector<std::string> windows,
            std::vector<std::string> webviews = {}, std::optional<std::uint64_t> scope = {}) {
  return Grant{std::move(origin), std::move(windows), std::move(webviews), scope};
}

// The table in the first test depends on the exact labels and grant counts set here, so adding a
// grant to a command changes the numbers expected there.
AccessControlList fixture_list() {
  AccessControlList list;
  list.allowed_commands["window:start_dragging"] = {grant(GrantOrigin::local(), {"main"})};
  list.allowed_commands["event:listen"] = {
      grant(GrantOrigin::remote("https://www.velmor.io/**"), {"main"})};
  // Allowed everywhere, denied for the settings window.
  list.allowed_commands["window:set_title"] = {grant(GrantOrigin::local(), {"*"})};
  // For window settings both the grant for * and this denial match, and the denial wins; window
  // main meets only the grant.
  list.denied_commands["window:set_title"] = {grant(GrantOrigin::local(), {"settings"})};
  // A denial for remote pages only leaves local grants alone.
  list.allowed_commands["window:close"] = {grant(GrantOrigin::local(), {"*"}),
                                           grant(GrantOrigin::remote("*"), {"*"})};
  list.denied_commands["window:close"] = {grant(GrantOrigin::remote("*"), {"*"})};
  // Granted by web-view label only.
  list.allowed_commands["menu:popup"] = {grant(GrantOrigin::local(), {}, {"panel-*"})};
  // Two grants, one scoped, for different windows.
  list.allowed_commands["opener:open_url"] = {
      grant(GrantOrigin::local(), {"main", "help-?"}, {}, 1),
      grant(GrantOrigin::local(), {"main"}, {}, 2),
      grant(GrantOrigin::local(), {"other"}, {}, 3)};
  list.allowed_commands["greet"] = {grant(GrantOrigin::local(), {"main"})};
  // Scope takes the allowed entries first and the denied ones second. Key 3, used by the grant for
  // window other, has no entry, and no query in these tests reaches that grant.
  list.command_scopes[1] = Scope{{nlohmann::json{{"url", "https://*"}}}, {}};
  list.command_scopes[2] = Scope{{}, {nlohmann::json{{"url", "https://evil.example/*"}}}};
  // Global scopes are keyed by command group, so opener:open_url finds this one through its prefix
  // and not through a grant.
  list.global_scopes["opener"] = Scope{{nlohmann::json{{"url", "mailto:*"}}}, {}};
  list.has_app_acl = true;
  return list;
}

CallerOrigin local_page() { return CallerOrigin::local(Url::parse("https://velmor.io/")); }
// An address that does not parse would make a remote caller without a URL, the case the table
// below builds directly with nullopt.
CallerOrigin remote_page(std::string_view address) {
  return CallerOrigin::remote(Url::parse(address));
}

struct LookupCase {
  const char* what;
  std::string_view command;
  std::string_view window;
  std::string_view webview;
  CallerOrigin origin;
  std::size_t grants;  // 0: refused
};

// Labels are matched whole: main2 does not match main, and help-? matches help-1 but not help-12.
// Window and web-view patterns are alternatives, as menu:popup passes for window x because its web
// view is panel-3. For opener:open_url from main, the grants with scopes 1 and 2 apply and the one
// for other does not, which gives 2.
TEST(AccessAuthority, ResolvesGrantsByCommandOriginAndLabels) {
  const AccessAuthority authority(fixture_list(), {});
  const LookupCase cases[] = {
      {"local grant, matching window", "window:start_dragging", "main", "main", local_page(), 1},
      {"local grant, other window", "window:start_dragging", "main2", "main", local_page(), 0},
      {"local grant, remote caller", "window:start_dragging", "main", "main",
       remote_page("https://www.velmor.io/"), 0},
      {"name differs in case", "Window:start_dragging", "main", "main", local_page(), 0},
      {"name with trailing space", "window:start_dragging ", "main", "main", local_page(), 0},
      {"unlisted command", "window:minimize", "main", "main", local_page(), 0},
      {"remote grant, matching page", "event:listen", "main", "main",
       remote_page("https://www.velmor.io/docs/a?x=1"), 1},
      {"remote grant, other host", "event:listen", "main", "main",
       remote_page("https://evil.example/"), 0},
      {"remote grant, look-alike host", "event:listen", "main", "main",
       remote_page("https://www.velmor.io.evil.example/"), 0},
      // A local caller whose address would match (a page the shell serves).
      {"remote grant, local caller", "event:listen", "main", "main",
       CallerOrigin::local(Url::parse("https://www.velmor.io/docs")), 0},
      {"remote grant, unparseable page", "event:listen", "main", "main",
       CallerOrigin::remote(std::nullopt), 0},
      {"allowed, not denied here", "window:set_title", "main", "main", local_page(), 1},
      {"denial outranks grant", "window:set_title", "settings", "main", local_page(), 0},
      {"remote denial, local caller", "window:close", "main", "main", local_page(), 1},
      {"remote denial, remote caller", "window:close", "main", "main",
       remote_page("https://www.velmor.io/"), 0},
      {"web-view pattern matches", "menu:popup", "x", "panel-3", local_page(), 1},
      {"web-view pattern does not", "menu:popup", "x", "panel", local_page(), 0},
      {"two of three grants apply", "opener:open_url", "main", "main", local_page(), 2},
      {"one of three grants applies", "opener:open_url", "help-1", "main", local_page(), 1},
      {"window glob '?' is one character", "opener:open_url", "help-12", "main",
       local_page(), 0},
      {"application command granted", "greet", "main", "main", local_page(), 1},
  };
  for (const LookupCase& c : cases) {
    const auto grants =
        authority.resolve_access(AccessQuery{c.command, c.window, c.webview, c.origin});
    // Refusal is a missing value and not an empty list, so the two outcomes are checked apart.
    if (c.grants == 0) {
      EXPECT_FALSE(grants.has_value()) << c.what;
    } else {
      ASSERT_TRUE(grants.has_value()) << c.what;
      EXPECT_EQ(grants->size(), c.grants) << c.what;
    }
  }
}

// resolve_call hands on the list's has_app_acl beside the grants. The flag is reported even when
// no grant is found, as the default-built list shows with false and no value.
TEST(AccessAuthority, ResolveCallReportsTheApplicationFlagWithTheGrants) {
  const CallerOrigin origin = local_page();
  const AccessQuery query{"window:start_dragging", "main", "main", origin};

  const AccessAuthority granting(fixture_list(), {});
  const auto answer = granting.resolve_call(query);
  EXPECT_TRUE(answer.has_app_acl);
  ASSERT_TRUE(answer.grants.has_value());
  EXPECT_EQ(answer.grants->front().window_patterns, std::vector<std::string>{"main"});

  const AccessAuthority empty(AccessControlList{}, {});
  const auto nothing = empty.resolve_call(query);
  EXPECT_FALSE(nothing.has_app_acl);
  EXPECT_FALSE(nothing.grants.has_value());
}

// The grants from resolve_access feed scopes_for. Window main gets the grants with scopes 1 and 2
// in list order, so command[0] holds the allowed https pattern and command[1] the denied one,
// while the opener group supplies the mailto scope as global.
TEST(AccessAuthority, ScopesComeFromTheApplyingGrantsAndTheGroup) {
  const AccessAuthority authority(fixture_list(), {});
  const CallerOrigin origin = local_page();
  const auto grants =
      authority.resolve_access(AccessQuery{"opener:open_url", "main", "main", origin});
  ASSERT_TRUE(grants.has_value());

  const auto scopes = authority.scopes_for("opener:open_url", *grants);
  ASSERT_EQ(scopes.command.size(), 2U);
  // The extra parentheses are needed because the preprocessor would split the braced list at its
  // commas.
  EXPECT_EQ(scopes.command[0]->allowed.at(0), (nlohmann::json{{"url", "https://*"}}));
  EXPECT_EQ(scopes.command[1]->denied.at(0), (nlohmann::json{{"url", "https://evil.example/*"}}));
  ASSERT_NE(scopes.global, nullptr);
  EXPECT_EQ(scopes.global->allowed.at(0), (nlohmann::json{{"url", "mailto:*"}}));

  // Snapshots are made once and shared afterwards.
  const auto again = authority.scopes_for("opener:open_url", *grants);
  // Comparing addresses and not contents shows that the second call hands out the same objects; a
  // fresh copy with equal values would fail.
  EXPECT_EQ(again.command[0].get(), scopes.command[0].get());
  EXPECT_EQ(again.global.get(), scopes.global.get());

  // Application commands have no group and so no global scope; a grant
  // naming a scope the list lacks contributes nothing.
  Grant unknown_scope = grant(GrantOrigin::local(), {"main"}, {}, 99);
  // Key 99 is missing from command_scopes and is skipped without a null placeholder, so there can
  // be fewer scopes than grants.
  const auto app_scopes = authority.scopes_for("greet", {unknown_scope});
  EXPECT_TRUE(app_scopes.command.empty());
  EXPECT_EQ(app_scopes.global, nullptr);
}

// Only the first colon splits, so a:b:c gives a. An empty group is what sets a name such as greet
// apart as an application command.
TEST(AccessAuthority, CommandGroupIsThePrefixBeforeTheFirstColon) {
  EXPECT_EQ(shell::bridge::command_group("window:start_dragging"), "window");
  EXPECT_EQ(shell::bridge::command_group("core:channel_fetch"), "core");
  EXPECT_EQ(shell::bridge::command_group("a:b:c"), "a");
  EXPECT_EQ(shell::bridge::command_group("greet"), "");
}

}  // namespace
