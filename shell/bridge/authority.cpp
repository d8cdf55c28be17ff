/*
 * Decides which grants let a call through and collects the scopes that go with them. A query is
 * checked against the denials first, then against the grants listed under the same command name,
 * each by origin and label. The grants found can then be passed to scopes_for, which turns their
 * keys into shared snapshots. One mutex guards these lookups, the scope caches included.
 */
#include "shell/bridge/authority.h"

#include <algorithm>
#include <utility>

#include "shell/bridge/glob.h"

namespace shell::bridge {
namespace {

// An empty list matches nothing, so a grant with neither window nor web-view patterns serves no
// caller.
bool any_matches(const std::vector<std::string>& patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [text](const std::string& pattern) { return glob_match(pattern, text); });
}

// The two kinds never cross: a remote grant whose pattern would match the front end still does not
// serve a local page.
bool serves_origin(const GrantOrigin& granted, const CallerOrigin& caller) {
  switch (granted.kind) {
    case GrantOrigin::Kind::kLocal:
      return caller.kind == CallerOrigin::Kind::kLocal;
    case GrantOrigin::Kind::kRemote:
      return caller.kind == CallerOrigin::Kind::kRemote && caller.url.has_value() &&
             glob_match(granted.url_pattern, caller.url->href());
  }
  return false;
}

}  // namespace

// For "group:sub:name" this is "group"; ":name" gives an empty group, just like a name without a
// colon. The result points into the text of `command` and must not outlive it.
std::string_view command_group(std::string_view command) {
  const std::size_t colon = command.find(':');
  return colon == std::string_view::npos ? std::string_view{} : command.substr(0, colon);
}

bool grant_applies(const Grant& grant, const AccessQuery& query) {
  return serves_origin(grant.origin, query.origin) &&
         (any_matches(grant.window_patterns, query.window_label) ||
          any_matches(grant.webview_patterns, query.webview_label));
}

ScopeStore::ScopeStore(std::map<std::uint64_t, Scope> command_scopes,
                       std::map<std::string, Scope, std::less<>> global_scopes)
    : command_scopes_(std::move(command_scopes)), global_scopes_(std::move(global_scopes)) {}

// Copies a scope on first use and hands out the same copy afterwards. It writes to the cache
// without a lock of its own, so the caller must hold the authority's mutex; global_scope works the
// same way.
std::shared_ptr<const Scope> ScopeStore::command_scope(std::uint64_t key) {
  if (const auto cached = command_cache_.find(key); cached != command_cache_.end()) {
    return cached->second;
  }
  const auto stored = command_scopes_.find(key);
  if (stored == command_scopes_.end()) {
    return nullptr;
  }
  auto snapshot = std::make_shared<const Scope>(stored->second);
  command_cache_.emplace(key, snapshot);
  return snapshot;
}

std::shared_ptr<const Scope> ScopeStore::global_scope(std::string_view group) {
  if (const auto cached = global_cache_.find(group); cached != global_cache_.end()) {
    return cached->second;
  }
  const auto stored = global_scopes_.find(group);
  if (stored == global_scopes_.end()) {
    return nullptr;
  }
  auto snapshot = std::make_shared<const Scope>(stored->second);
  global_cache_.emplace(std::string(group), snapshot);
  return snapshot;
}

AccessAuthority::AccessAuthority(AccessControlList list, PermissionCatalogue catalogue)
    : catalogue_(std::move(catalogue)),
      allowed_commands_(std::move(list.allowed_commands)),
      denied_commands_(std::move(list.denied_commands)),
      scopes_(std::move(list.command_scopes), std::move(list.global_scopes)),
      has_app_acl_(list.has_app_acl) {}

// Expects the caller to hold mutex_, which is not recursive, so this must not lock it again.
std::optional<std::vector<Grant>> AccessAuthority::resolve_locked(const AccessQuery& query) const {
  if (const auto denied = denied_commands_.find(query.command); denied != denied_commands_.end()) {
    const auto& denials = denied->second;
    if (std::any_of(denials.begin(), denials.end(),
                    [&query](const Grant& denial) { return grant_applies(denial, query); })) {
      return std::nullopt;
    }
  }
  const auto allowed = allowed_commands_.find(query.command);
  if (allowed == allowed_commands_.end()) {
    return std::nullopt;
  }
  std::vector<Grant> applying;
  for (const Grant& grant : allowed->second) {
    if (grant_applies(grant, query)) {
      applying.push_back(grant);
    }
  }
  // The bridge takes has_value() as permission, so an empty list must not be returned.
  if (applying.empty()) {
    return std::nullopt;
  }
  return applying;
}

std::optional<std::vector<Grant>> AccessAuthority::resolve_access(const AccessQuery& query) const {
  const std::lock_guard lock(mutex_);
  return resolve_locked(query);
}

AccessAnswer AccessAuthority::resolve_call(const AccessQuery& query) const {
  const std::lock_guard lock(mutex_);
  return AccessAnswer{resolve_locked(query), has_app_acl_};
}

bool AccessAuthority::has_app_acl() const {
  const std::lock_guard lock(mutex_);
  return has_app_acl_;
}

CallScopes AccessAuthority::scopes_for(std::string_view command,
                                       const std::vector<Grant>& grants) const {
  const std::lock_guard lock(mutex_);
  CallScopes scopes;
  // A key with no stored scope is skipped, so the result can be shorter than `grants`; two grants
  // with the same key add the same snapshot twice.
  for (const Grant& grant : grants) {
    if (grant.scope_key) {
      if (auto scope = scopes_.command_scope(*grant.scope_key)) {
        scopes.command.push_back(std::move(scope));
      }
    }
  }
  if (const std::string_view group = command_group(command); !group.empty()) {
    scopes.global = scopes_.global_scope(group);
  }
  return scopes;
}

PermissionCatalogue AccessAuthority::catalogue() const {
  const std::lock_guard lock(mutex_);
  return catalogue_;
}

}  // namespace shell::bridge
