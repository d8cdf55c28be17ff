#pragma once
// The access authority: answers, for one call, which grants of the
// access-control list let it through. It holds the list as the application
// built it; nothing adds grants while the program runs.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/bridge/access_list.h"
#include "shell/bridge/permissions.h"
#include "shell/url/url.h"

namespace shell::bridge {

// Where a call comes from: the front end (local) or any other page (remote).
struct CallerOrigin {
  enum class Kind { kLocal, kRemote };

  Kind kind = Kind::kRemote;
  // The calling page's address; nullopt when the engine's report did not
  // parse, and then no remote URL pattern matches.
  std::optional<shell::url::Url> url;

  static CallerOrigin local(std::optional<shell::url::Url> page = std::nullopt) {
    return {Kind::kLocal, std::move(page)};
  }
  static CallerOrigin remote(std::optional<shell::url::Url> page) {
    return {Kind::kRemote, std::move(page)};
  }
};

struct AccessQuery {
  std::string_view command;  // full name as sent
  std::string_view window_label;
  std::string_view webview_label;
  const CallerOrigin& origin;
};

// resolve_call's answer: the grants that apply (none = not allowed), and the
// list's application flag, both read under one lock.
struct AccessAnswer {
  std::optional<std::vector<Grant>> grants;
  bool has_app_acl = false;
};

// The scope values a call runs under, shared and immutable so that a command
// can keep them after the authority's lock is released.
struct CallScopes {
  // The command scopes of the applying grants that carry one, in grant order.
  std::vector<std::shared_ptr<const Scope>> command;
  // The global scope of the command's group, or null.
  std::shared_ptr<const Scope> global;
};

// Command scopes and global scopes, with the snapshots handed out so far.
class ScopeStore {
 public:
  ScopeStore(std::map<std::uint64_t, Scope> command_scopes,
             std::map<std::string, Scope, std::less<>> global_scopes);

  // Null when the list has no such scope.
  std::shared_ptr<const Scope> command_scope(std::uint64_t key);
  std::shared_ptr<const Scope> global_scope(std::string_view group);

 private:
  std::map<std::uint64_t, Scope> command_scopes_;
  std::map<std::string, Scope, std::less<>> global_scopes_;
  // One cache per command-scope key, one for all global scopes.
  std::map<std::uint64_t, std::shared_ptr<const Scope>> command_cache_;
  std::map<std::string, std::shared_ptr<const Scope>, std::less<>> global_cache_;
};

class AccessAuthority {
 public:
  AccessAuthority(AccessControlList list, PermissionCatalogue catalogue);

  AccessAuthority(const AccessAuthority&) = delete;
  AccessAuthority& operator=(const AccessAuthority&) = delete;

  // The grants that let this call through, or nullopt. A grant applies when
  // it is listed under the command's name, serves the caller's origin (remote
  // grants: the page's href matches the URL pattern), and a window pattern
  // matches the window label or a web-view pattern the web-view label. Any
  // applying denial of the command outranks every grant.
  std::optional<std::vector<Grant>> resolve_access(const AccessQuery& query) const;

  // resolve_access and has_app_acl under one lock: what the bridge asks per
  // call, so that the lock is held for the lookup only.
  AccessAnswer resolve_call(const AccessQuery& query) const;

  bool has_app_acl() const;

  // The scopes for a call that resolve_access allowed with `grants`.
  CallScopes scopes_for(std::string_view command, const std::vector<Grant>& grants) const;

  // A copy of the permission catalogue.
  PermissionCatalogue catalogue() const;

 private:
  std::optional<std::vector<Grant>> resolve_locked(const AccessQuery& query) const;

  mutable std::mutex mutex_;
  PermissionCatalogue catalogue_;
  std::map<std::string, std::vector<Grant>, std::less<>> allowed_commands_;
  std::map<std::string, std::vector<Grant>, std::less<>> denied_commands_;
  mutable ScopeStore scopes_;
  bool has_app_acl_;
};

// The group a command belongs to: the part before its first ':', or empty
// for an application command.
std::string_view command_group(std::string_view command);

// Whether one grant serves this caller (ignores which command it lists).
bool grant_applies(const Grant& grant, const AccessQuery& query);

}  // namespace shell::bridge
