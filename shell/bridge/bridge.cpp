/*
 * Takes a page's message from raw text to a reply. Bridge::handle parses the message, checks the
 * run key, works out the caller's origin, asks the authority and only then runs a command. Names
 * with a colon go to the CommandTable or the built-in channel fetch, others to the application's
 * function. A message that fails parsing or the key check gets no reply; later failures become
 * replies with ok false and a text.
 */
#include "shell/bridge/bridge.h"

#include <exception>
#include <utility>

#include "shell/bridge/run_key.h"

namespace shell::bridge {
namespace {

using Json = nlohmann::json;

struct Call {
  std::string key;
  std::uint64_t id = 0;
  std::string command;
  Json args;
};

// The length limit counts bytes. A byte of a non-ASCII character fails one of the two range tests
// whether char is signed or not.
bool is_command_name(const std::string& name) {
  if (name.empty() || name.size() > kMaxCommandBytes) {
    return false;
  }
  for (const char c : name) {
    // Visible ASCII only: names are identifiers, and they go into replies.
    if (c < '!' || c > '~') {
      return false;
    }
  }
  return true;
}

// Accepts exactly four members of the right types and answers nullopt otherwise. The size check
// comes before the parse, so an overlong message costs no parsing.
std::optional<Call> parse_call(std::string_view message) {
  if (message.size() > kMaxMessageBytes) {
    return std::nullopt;
  }
  // The parsed object keeps the last of repeated members; count the members
  // as written so that a repeated "key" cannot slip through.
  std::size_t members_written = 0;
  const Json::parser_callback_t count_members = [&members_written](int depth,
                                                                   Json::parse_event_t event,
                                                                   Json&) {
    // Depth 1 is the outermost object, so keys inside "args" are not counted.
    if (event == Json::parse_event_t::key && depth == 1) {
      ++members_written;
    }
    return true;
  };
  Json document = Json::parse(message.begin(), message.end(), count_members,
                              /*allow_exceptions=*/false);
  // With "key" written twice, document.size() is 4 but members_written is 5, so the message is
  // refused. Broken JSON arrives here as a discarded value, because exceptions are off.
  if (document.is_discarded() || !document.is_object() || document.size() != 4 ||
      members_written != 4) {
    return std::nullopt;
  }
  const auto key = document.find("key");
  const auto id = document.find("id");
  const auto cmd = document.find("cmd");
  const auto args = document.find("args");
  if (key == document.end() || id == document.end() || cmd == document.end() ||
      args == document.end()) {
    return std::nullopt;
  }
  if (!key->is_string() || !id->is_number_unsigned() || !cmd->is_string() || !args->is_object()) {
    return std::nullopt;
  }
  Call call;
  call.id = id->get<std::uint64_t>();
  if (call.id > kMaxCallId) {
    return std::nullopt;
  }
  call.command = cmd->get<std::string>();
  if (!is_command_name(call.command)) {
    return std::nullopt;
  }
  call.key = key->get<std::string>();
  call.args = std::move(*args);
  return call;
}

bool is_group_command(std::string_view command) {
  return command.find(':') != std::string_view::npos;
}

}  // namespace

// Refuses names that handle would never look up here: those without a colon go to the
// application's function, and the channel fetch is answered before the table is searched.
shell::Result<void> CommandTable::add(std::string full_name, CommandFunction function) {
  if (!is_group_command(full_name)) {
    return shell::Error{"command " + full_name + " has no group prefix"};
  }
  if (full_name == kChannelFetchCommand) {
    return shell::Error{"command " + full_name + " is built into the bridge"};
  }
  if (!function) {
    return shell::Error{"command " + full_name + " has no function"};
  }
  // full_name is copied, not moved, because the error text below still needs it; a duplicate
  // leaves the first function in place.
  const auto [entry, inserted] = commands_.try_emplace(full_name, std::move(function));
  if (!inserted) {
    return shell::Error{"command " + full_name + " is already registered"};
  }
  return {};
}

const CommandFunction* CommandTable::find(std::string_view full_name) const {
  const auto entry = commands_.find(full_name);
  return entry == commands_.end() ? nullptr : &entry->second;
}

// A second push under the same id replaces data not yet taken.
void ChannelQueue::push(std::uint64_t id, nlohmann::json data) {
  const std::lock_guard lock(mutex_);
  queued_.insert_or_assign(id, std::move(data));
}

// Removes what it returns, so a pushed value can be fetched at most once.
std::optional<nlohmann::json> ChannelQueue::take(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  const auto entry = queued_.find(id);
  if (entry == queued_.end()) {
    return std::nullopt;
  }
  nlohmann::json data = std::move(entry->second);
  queued_.erase(entry);
  return data;
}

nlohmann::json Reply::to_json() const {
  return nlohmann::json{{"id", id}, {"ok", ok}, {"payload", payload}};
}

// Invalid UTF-8 in a payload becomes the replacement character; the default handler would throw
// here.
std::string Reply::to_text() const {
  return to_json().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string refusal_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

AppCommandFunction no_application_commands() {
  return [](std::string_view command, const nlohmann::json&) -> shell::Result<nlohmann::json> {
    return shell::Error{not_found_text(command)};
  };
}

CallerOrigin caller_origin(const shell::url::Url& front_end, std::string_view page_url,
                           bool served_by_shell) {
  // A page whose address does not parse is still local when the shell served it; otherwise it is
  // remote without an address.
  std::optional<shell::url::Url> page = shell::url::Url::parse(page_url);
  if (served_by_shell) {
    return CallerOrigin::local(std::move(page));
  }
  if (page && page->origin().same_origin(front_end.origin())) {
    return CallerOrigin::local(std::move(page));
  }
  return CallerOrigin::remote(std::move(page));
}

Bridge::Bridge(std::string run_key, shell::url::Url front_end,
               std::shared_ptr<const AccessAuthority> authority, CommandTable commands,
               AppCommandFunction app_commands)
    : run_key_(std::move(run_key)),
      front_end_(std::move(front_end)),
      authority_(std::move(authority)),
      commands_(std::move(commands)),
      app_commands_(std::move(app_commands)),
      channels_(std::make_unique<ChannelQueue>()) {}

// Runs a command that handle has already allowed; it makes no access check itself.
shell::Result<nlohmann::json> Bridge::run_group_command(const std::string& command,
                                                        const nlohmann::json& args) const {
  if (command == kChannelFetchCommand) {
    const auto id = args.find("id");
    if (id == args.end() || !id->is_number_unsigned()) {
      return shell::Error{"channel fetch needs a channel id"};
    }
    const std::uint64_t channel = id->get<std::uint64_t>();
    if (std::optional<nlohmann::json> data = channels_->take(channel)) {
      return std::move(*data);
    }
    return shell::Error{"channel data for id " + std::to_string(channel) + " not found"};
  }
  const CommandFunction* function = commands_.find(command);
  if (function == nullptr) {
    return shell::Error{not_found_text(command)};
  }
  return (*function)(args);
}

std::optional<Reply> Bridge::handle(std::string_view message, const Caller& caller) const {
  std::optional<Call> call = parse_call(message);
  if (!call) {
    return std::nullopt;
  }
  // An empty configured key would let an empty "key" through.
  if (run_key_.empty() || !constant_time_equal(call->key, run_key_)) {
    return std::nullopt;
  }

  const CallerOrigin origin = caller_origin(front_end_, caller.page_url, caller.served_by_shell);
  // Without an authority every command is refused, the channel fetch included.
  if (!authority_) {
    return Reply{call->id, false, refusal_text(call->command)};
  }
  // The authority's lock is held for this lookup only, never while a command runs.
  const AccessAnswer answer = authority_->resolve_call(
      AccessQuery{call->command, caller.window_label, caller.webview_label, origin});

  const bool group_command = is_group_command(call->command);
  bool allowed = false;
  if (group_command) {
    // The channel fetch needs no grant: whatever the authority answered for it is ignored.
    allowed = call->command == kChannelFetchCommand || answer.grants.has_value();
  } else if (origin.kind == CallerOrigin::Kind::kLocal && !answer.has_app_acl) {
    // Without application permissions in the list, a local page may call any application command;
    // the grants found are not looked at.
    allowed = true;
  } else {
    allowed = answer.grants.has_value();
  }
  if (!allowed) {
    return Reply{call->id, false, refusal_text(call->command)};
  }

  // This starting value is the answer when no application function was given.
  shell::Result<nlohmann::json> result = shell::Error{not_found_text(call->command)};
  try {
    if (group_command) {
      result = run_group_command(call->command, call->args);
    } else if (app_commands_) {
      result = app_commands_(call->command, call->args);
    }
  } catch (const std::exception& failure) {
    // A command must not take the web-view backend down with it.
    result = shell::Error{"Command " + call->command + " failed: " + failure.what()};
  }
  // The payload carries either the error text or the command's value; `ok` tells the page which.
  if (!result) {
    return Reply{call->id, false, result.error().message};
  }
  return Reply{call->id, true, std::move(result).value()};
}

}  // namespace shell::bridge
