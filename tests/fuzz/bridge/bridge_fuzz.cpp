// Feeds arbitrary message text to Bridge::handle from a few kinds of caller.
// The first byte picks the caller; the rest is the message. The bridge must
// never crash or throw, must answer only messages with the run key, and
// every answer must echo the id and serialize.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/bridge/bridge.h"

namespace {

constexpr std::string_view run_key = "0123456789abcdef0123456789abcdef";

using shell::bridge::AccessAuthority;
using shell::bridge::AccessControlList;
using shell::bridge::Grant;
using shell::bridge::GrantOrigin;

const shell::bridge::Bridge& fuzz_bridge() {
  static const auto bridge = [] {
    // Some grants, so that the lookup and command paths are reached too.
    AccessControlList list;
    list.allowed_commands["window:start_dragging"] = {
        Grant{GrantOrigin::local(), {"main"}, {}, 1}};
    list.allowed_commands["event:listen"] = {
        Grant{GrantOrigin::remote("https://*.velmor.io/**"), {"*"}, {"w?-[a-c]"}, std::nullopt}};
    list.denied_commands["event:listen"] = {
        Grant{GrantOrigin::remote("https://evil.*/**"), {"*"}, {}, std::nullopt}};
    list.allowed_commands["greet"] = {Grant{GrantOrigin::local(), {"*"}, {}, std::nullopt}};
    list.command_scopes[1] = shell::bridge::Scope{{nlohmann::json{{"x", 1}}}, {}};

    shell::bridge::CommandTable commands;
    const auto echo = [](const nlohmann::json& args) -> shell::Result<nlohmann::json> {
      return args;
    };
    if (!commands.add("window:start_dragging", echo).ok() ||
        !commands.add("event:listen", echo).ok()) {
      std::abort();
    }
    return std::make_unique<shell::bridge::Bridge>(
        std::string(run_key), shell::url::Url::parse("https://velmor.io/").value(),
        std::make_shared<AccessAuthority>(std::move(list), shell::bridge::PermissionCatalogue{}),
        std::move(commands), shell::bridge::no_application_commands());
  }();
  return *bridge;
}

constexpr shell::bridge::Caller callers[] = {
    {"main", "main", "https://velmor.io/", false},
    {"main", "wx-b", "https://www.velmor.io/a/b?c#d", false},
    {"other", "main", "https://evil.example/", false},
    {"main", "main", "not a url", false},
    {"", "", "", true},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const auto& caller = callers[data[0] % std::size(callers)];
  const std::string_view message(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto reply = fuzz_bridge().handle(message, caller);
  if (!reply) {
    return 0;
  }
  // Answered: the message must have carried the key and a valid id.
  const nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || parsed.value("key", "") != run_key ||
      parsed.value("id", std::uint64_t{0}) != reply->id ||
      reply->id > shell::bridge::kMaxCallId) {
    std::abort();
  }
  const std::string text = reply->to_text();
  if (nlohmann::json::parse(text, nullptr, false).is_discarded()) {
    std::abort();
  }
  return 0;
}
