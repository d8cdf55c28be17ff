#pragma once
// The page-to-native bridge: turns a page's call message into at most one
// reply, after checking the run key and the access-control list.
//
// Message (page -> native), JSON text of exactly these members:
//   {"key": run key, "id": integer 0..2^53-1, "cmd": command name, "args": object}
// Reply (native -> page):
//   {"id": id, "ok": true|false, "payload": result, or the error text}
// Anything malformed, or carrying another key, gets no reply at all.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/bridge/authority.h"
#include "shell/core/result.h"
#include "shell/url/url.h"

namespace shell::bridge {

inline constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxCommandBytes = 256;
inline constexpr std::uint64_t kMaxCallId = (std::uint64_t{1} << 53) - 1;

// Built into the bridge: hands a page the data queued on a channel.
inline constexpr std::string_view kChannelFetchCommand = "core:channel_fetch";

// A group command ("<group>:<command>") registered by the shell or a plug-in.
using CommandFunction = std::function<shell::Result<nlohmann::json>(const nlohmann::json& args)>;
// The application's commands (no group prefix), by name as sent.
using AppCommandFunction =
    std::function<shell::Result<nlohmann::json>(std::string_view command, const nlohmann::json& args)>;

class CommandTable {
 public:
  // Fails for a name without a group prefix, the built-in channel fetch
  // command, or a name already taken.
  shell::Result<void> add(std::string full_name, CommandFunction function);
  const CommandFunction* find(std::string_view full_name) const;

 private:
  std::map<std::string, CommandFunction, std::less<>> commands_;
};

// Data the shell queues for pages to fetch, by channel id.
class ChannelQueue {
 public:
  void push(std::uint64_t id, nlohmann::json data);
  std::optional<nlohmann::json> take(std::uint64_t id);

 private:
  std::mutex mutex_;
  std::map<std::uint64_t, nlohmann::json> queued_;
};

// Who sent a message, as the web-view backend knows it. The views must stay
// valid during handle().
struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view page_url;     // as the engine reports it
  bool served_by_shell = false;  // the shell itself produced the page
};

struct Reply {
  std::uint64_t id = 0;
  bool ok = false;
  nlohmann::json payload;

  nlohmann::json to_json() const;
  // Serialized; invalid UTF-8 in a payload becomes U+FFFD instead of failing.
  std::string to_text() const;
};

class Bridge {
 public:
  Bridge(std::string run_key, shell::url::Url front_end,
         std::shared_ptr<const AccessAuthority> authority, CommandTable commands,
         AppCommandFunction app_commands);

  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // nullopt: no answer at all (malformed message, or not the run key).
  std::optional<Reply> handle(std::string_view message, const Caller& caller) const;

  ChannelQueue& channels() const { return *channels_; }

 private:
  shell::Result<nlohmann::json> run_group_command(const std::string& command,
                                                  const nlohmann::json& args) const;

  std::string run_key_;
  shell::url::Url front_end_;
  std::shared_ptr<const AccessAuthority> authority_;
  CommandTable commands_;
  AppCommandFunction app_commands_;
  std::unique_ptr<ChannelQueue> channels_;
};

// A page is local when the shell serves it, or when its scheme, host and port
// are the front end's; any other page, or an unparseable address, is remote.
CallerOrigin caller_origin(const shell::url::Url& front_end, std::string_view page_url,
                           bool served_by_shell);

std::string refusal_text(std::string_view command);   // "Command X not allowed by ACL"
std::string not_found_text(std::string_view command);  // "Command X not found"

// For an application that defines no commands of its own.
AppCommandFunction no_application_commands();

}  // namespace shell::bridge
