/*
 * Drives Bridge::handle with raw message texts and checks the reply, if one comes. A message must
 * first be small enough, well formed and carry the run's key; otherwise handle returns nothing.
 * Next the caller's address is compared with the front end to make it local or remote, the access
 * list decides, and the command's function or the channel queue supplies the payload. The fixture
 * tests use the application's own access list, which grants no group command; later ones build
 * lists with grants to reach the functions. Errors after the first stage come back as replies with
 * ok false.
 */
#include "shell/bridge/bridge.h"

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "src/acl/page_access.h"

namespace {

using nlohmann::json;
using shell::bridge::AccessAuthority;
using shell::bridge::AccessControlList;
using shell::bridge::Bridge;
using shell::bridge::Caller;
using shell::bridge::CallerOrigin;
using shell::bridge::CommandTable;
using shell::bridge::Grant;
using shell::bridge::GrantOrigin;
using shell::bridge::Reply;

constexpr std::string_view run_key = "0123456789abcdef0123456789abcdef";
constexpr std::string_view home = "https://velmor.io/";

// Builds a message with exactly the four members a bridge accepts. args defaults to an empty
// object because a null or missing args would make the message malformed.
std::string message(std::string_view key, json id, std::string_view cmd,
                    json args = json::object()) {
  return json{{"key", key}, {"id", std::move(id)}, {"cmd", cmd}, {"args", std::move(args)}}.dump();
}

// The final false says the page was not served by the shell, so the URL alone decides whether it
// is local.
Caller page(std::string_view url) { return Caller{"main", "main", url, false}; }

shell::url::Url front_end() { return shell::url::Url::parse(home).value(); }

// Group commands the shell and the opener register; each counts its runs.
struct CountingCommands {
  std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);

  CommandTable table() const {
    CommandTable commands;
    for (const char* name : {"window:start_dragging", "window:toggle_maximize", "event:listen",
                             "opener:open_url"}) {
      // Each handler holds its own shared pointer to the one counter, so the count stays valid
      // wherever the table is moved, and it sums the runs of all four commands.
      auto counter = runs;
      const auto added = commands.add(name, [counter](const json&) -> shell::Result<json> {
        ++*counter;
        return json("ran");
      });
      EXPECT_TRUE(added.ok()) << name;
    }
    return commands;
  }
};

// commands has to stay declared before bridge: members are built in declaration order, and
// bridge's initialiser calls commands.table(). GoogleTest builds a new fixture for each test, so
// the run count and the channel queue start fresh.
class VelmorBridge : public ::testing::Test {
 protected:
  CountingCommands commands;
  Bridge bridge{std::string(run_key), front_end(), velmor::acl::make_access_authority(),
                commands.table(), shell::bridge::no_application_commands()};
};

enum class Expect { kRefused, kNotFound, kChannelEmpty };

struct Page {
  std::string_view url;
  bool local;
};

// Velmor's empty list: every group command is refused from every page; the
// application's own commands reach its handler from the front end only; the
// channel fetch command passes the list and fails on the empty queue.
TEST_F(VelmorBridge, AnswersEachCommandKindFromEachOrigin) {
  // Origin means scheme, host and port. Port 443 is the https default and host case is folded, so
  // the first three addresses are the front end, while http, port 8443 and the www host each
  // differ in one part. Addresses without a usable origin count as remote.
  const Page pages[] = {
      {"https://velmor.io/", true},
      {"https://velmor.io:443/some/page?q=1#top", true},
      {"https://VELMOR.io/", true},
      {"https://www.velmor.io/", false},
      {"https://evil.example/", false},
      {"https://velmor.io.evil.example/", false},
      {"http://velmor.io/", false},
      {"https://velmor.io:8443/", false},
      {"about:blank", false},
      {"not a url", false},
      {"", false},
  };
  struct Command {
    std::string_view name;
    json args;
    Expect from_local;
    Expect from_remote;
  };
  // window:no_such_command is in no table, yet it gets the same refusal as the registered names
  // because the list is asked before the table. greet passes the list from a local page only to
  // find no handler, hence not found.
  const Command calls[] = {
      {"window:start_dragging", json::object(), Expect::kRefused, Expect::kRefused},
      {"window:toggle_maximize", json::object(), Expect::kRefused, Expect::kRefused},
      {"event:listen", {{"event", "x"}}, Expect::kRefused, Expect::kRefused},
      {"opener:open_url", {{"url", "https://example.com/"}}, Expect::kRefused, Expect::kRefused},
      {"window:no_such_command", json::object(), Expect::kRefused, Expect::kRefused},
      {"greet", {{"name", "you"}}, Expect::kNotFound, Expect::kRefused},
      {"core:channel_fetch", {{"id", 3}}, Expect::kChannelEmpty, Expect::kChannelEmpty},
  };
  for (const Page& p : pages) {
    for (const Command& c : calls) {
      const std::string context = std::string(c.name) + " from \"" + std::string(p.url) + "\"";
      const auto reply = bridge.handle(message(run_key, 7, c.name, c.args), page(p.url));
      ASSERT_TRUE(reply.has_value()) << context;
      EXPECT_EQ(reply->id, 7U) << context;
      // None of the 77 combinations succeeds, so the payload is what tells a refusal from a
      // command that passed the list and then failed.
      EXPECT_FALSE(reply->ok) << context;
      switch (p.local ? c.from_local : c.from_remote) {
        case Expect::kRefused:
          EXPECT_EQ(reply->payload, "Command " + std::string(c.name) + " not allowed by ACL")
              << context;
          break;
        case Expect::kNotFound:
          EXPECT_EQ(reply->payload, "Command " + std::string(c.name) + " not found") << context;
          break;
        case Expect::kChannelEmpty:
          EXPECT_EQ(reply->payload, "channel data for id 3 not found") << context;
          break;
      }
    }
  }
  EXPECT_EQ(*commands.runs, 0) << "a refused command ran";
}

TEST_F(VelmorBridge, ReplyHasIdOkAndPayloadOnly) {
  const auto reply = bridge.handle(message(run_key, 42, "window:start_dragging"), page(home));
  ASSERT_TRUE(reply.has_value());
  const json expected = {
      {"id", 42}, {"ok", false}, {"payload", "Command window:start_dragging not allowed by ACL"}};
  // Comparing the whole object makes an extra or missing member fail, and parsing the text again
  // keeps member order out of the test.
  EXPECT_EQ(reply->to_json(), expected);
  EXPECT_EQ(json::parse(reply->to_text()), expected);
}

// A wrong key yields no value at all, not an error reply. core:channel_fetch is included because
// with the right key it is answered from every page tested above, so here only the key can silence
// it.
TEST_F(VelmorBridge, AnotherKeyGetsNoAnswer) {
  const std::string wrong_keys[] = {
      "",
      "0123456789abcdef0123456789abcdee",
      "0123456789ABCDEF0123456789ABCDEF",
      "0123456789abcdef0123456789abcde",
      "0123456789abcdef0123456789abcdef0",
      "00000000000000000000000000000000",
  };
  for (const std::string& key : wrong_keys) {
    for (const char* cmd : {"window:start_dragging", "greet", "core:channel_fetch"}) {
      for (std::string_view url : {home, std::string_view("https://evil.example/")}) {
        EXPECT_FALSE(bridge.handle(message(key, 1, cmd, {{"id", 1}}), page(url)).has_value())
            << "key \"" << key << "\" cmd " << cmd << " from " << url;
      }
    }
  }
}

TEST_F(VelmorBridge, MalformedMessagesGetNoAnswer) {
  const std::string key(run_key);
  // Shared by the cases whose fault lies in the key, the id or an added member, so that the rest
  // of the message is valid and only that fault can cause the rejection.
  const std::string valid_tail = R"("cmd":"greet","args":{})";
  // These are raw strings, so backslashes reach the JSON parser: greet\n decodes to a name ending
  // in a newline, which is not visible ASCII, while \xff is no JSON escape at all.
  // 9007199254740992 is 2^53, one past the largest id. In the repeated-key case the second key is
  // the right one, so a parser that keeps the last would let it through unless repeats are
  // detected.
  const std::string malformed[] = {
      "",
      "not json",
      "[]",
      R"("text")",
      "42",
      "null",
      "{}",
      // Missing members.
      R"({"id":1,"cmd":"greet","args":{}})",
      R"({"key":")" + key + R"(","cmd":"greet","args":{}})",
      R"({"key":")" + key + R"(","id":1,"args":{}})",
      R"({"key":")" + key + R"(","id":1,"cmd":"greet"})",
      // An extra member, and repeated members either way round.
      R"({"key":")" + key + R"(","id":1,)" + valid_tail + R"(,"extra":1})",
      R"({"key":"wrong","key":")" + key + R"(","id":1,)" + valid_tail + "}",
      R"({"key":")" + key + R"(","id":1,"id":2,)" + valid_tail + "}",
      // Wrong types.
      R"({"key":1,"id":1,)" + valid_tail + "}",
      R"({"key":")" + key + R"(","id":"1",)" + valid_tail + "}",
      R"({"key":")" + key + R"(","id":true,)" + valid_tail + "}",
      R"({"key":")" + key + R"(","id":1,"cmd":7,"args":{}})",
      R"({"key":")" + key + R"(","id":1,"cmd":"greet","args":[]})",
      R"({"key":")" + key + R"(","id":1,"cmd":"greet","args":null})",
      R"({"key":")" + key + R"(","id":1,"cmd":"greet","args":"x"})",
      // Ids that are not integers in 0..2^53-1.
      R"({"key":")" + key + R"(","id":-1,)" + valid_tail + "}",
      R"({"key":")" + key + R"(","id":-0,)" + valid_tail + "}",
      R"({"key":")" + key + R"(","id":1.5,)" + valid_tail + "}",
      R"({"key":")" + key + R"(","id":1.0,)" + valid_tail + "}",
      R"({"key":")" + key + R"(","id":1e3,)" + valid_tail + "}",
      R"({"key":")" + key + R"(","id":9007199254740992,)" + valid_tail + "}",
      R"({"key":")" + key + R"(","id":18446744073709551616,)" + valid_tail + "}",
      // Command names: empty, too long, not visible ASCII.
      R"({"key":")" + key + R"(","id":1,"cmd":"","args":{}})",
      R"({"key":")" + key + R"(","id":1,"cmd":")" + std::string(257, 'g') + R"(","args":{}})",
      R"({"key":")" + key + R"(","id":1,"cmd":"gr eet","args":{}})",
      R"({"key":")" + key + R"(","id":1,"cmd":"greet\n","args":{}})",
      R"({"key":")" + key + R"(","id":1,"cmd":"gr\u00e9et","args":{}})",
      // Not one JSON text.
      R"({"key":")" + key + R"(","id":1,)" + valid_tail + "} x",
      R"({"key":")" + key + R"(","id":1,)" + valid_tail,
      R"({"key":")" + key + R"(","id":1,"cmd":"greet","args":{"a":"\xff"}})",
  };
  for (const std::string& text : malformed) {
    EXPECT_FALSE(bridge.handle(text, page(home)).has_value()) << text;
  }

  // The same shapes, well formed, are answered.
  const std::string accepted[] = {
      R"({"key":")" + key + R"(","id":0,)" + valid_tail + "}",
      R"({"key":")" + key + R"(","id":9007199254740991,)" + valid_tail + "}",
      R"( { "args" : { } , "cmd" : "greet" , "id" : 1 , "key" : ")" + key + "\" } ",
      R"({"key":")" + key + R"(","id":1,"cmd":")" + std::string(256, 'g') + R"(","args":{}})",
  };
  // Member order and spaces are free, ids 0 and 2^53-1 are both inside the range, and 256
  // characters is the longest command name, since 257 is refused above. Being answered is all that
  // is checked; the replies themselves may be errors.
  for (const std::string& text : accepted) {
    EXPECT_TRUE(bridge.handle(text, page(home)).has_value()) << text;
  }
}

TEST_F(VelmorBridge, MessageSizeIsBoundedAtOneMebibyte) {
  // Measures the message with an empty pad, then fills the gap. An x needs no JSON escape, so each
  // adds one byte and the result is exactly total bytes long. total must be at least the size of
  // the empty message, or the unsigned subtraction wraps.
  const auto padded = [](std::size_t total) {
    const std::string empty = message(run_key, 1, "greet", {{"pad", ""}});
    return message(run_key, 1, "greet", {{"pad", std::string(total - empty.size(), 'x')}});
  };
  const std::string largest = padded(shell::bridge::kMaxMessageBytes);
  ASSERT_EQ(largest.size(), shell::bridge::kMaxMessageBytes);
  EXPECT_TRUE(bridge.handle(largest, page(home)).has_value());

  // The limit is inclusive: kMaxMessageBytes passes and one byte more is dropped. The longer text
  // is still valid JSON, so its size alone is the cause.
  const std::string too_large = padded(shell::bridge::kMaxMessageBytes + 1);
  EXPECT_FALSE(bridge.handle(too_large, page(home)).has_value());
  // Checked before parsing: trailing junk past the limit changes nothing.
  EXPECT_FALSE(bridge.handle(largest + " ", page(home)).has_value());
}

// A successful fetch removes the item, so of two requests for id 5 the first gets the data and the
// second fails, even though it comes from the front end.
TEST_F(VelmorBridge, ChannelFetchReadsTheQueueOnce) {
  bridge.channels().push(5, json{{"chunk", "data"}});
  const auto first = bridge.handle(message(run_key, 1, "core:channel_fetch", {{"id", 5}}),
                                   page("https://evil.example/"));
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->ok);
  EXPECT_EQ(first->payload, (json{{"chunk", "data"}}));

  const auto second =
      bridge.handle(message(run_key, 2, "core:channel_fetch", {{"id", 5}}), page(home));
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->ok);
  EXPECT_EQ(second->payload, "channel data for id 5 not found");

  // A missing channel id is the command's own error and not a malformed message: args is still an
  // object, so a reply is sent.
  const auto no_id = bridge.handle(message(run_key, 3, "core:channel_fetch"), page(home));
  ASSERT_TRUE(no_id.has_value());
  EXPECT_FALSE(no_id->ok);
  EXPECT_EQ(no_id->payload, "channel fetch needs a channel id");
}

// A page the shell itself produces is local whatever its address.
TEST_F(VelmorBridge, PagesServedByTheShellAreLocal) {
  // With the last member true the address is not compared. Getting not found instead of the access
  // refusal shows that the page passed as local.
  const Caller served{"main", "main", "velmor-error://page", true};
  const auto reply = bridge.handle(message(run_key, 1, "greet"), served);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->payload, "Command greet not found");
}

// Checks the classification alone, without a bridge. parsed is separate from local because a
// foreign page keeps its URL for pattern matching, while an unreadable address becomes remote with
// none. A trailing dot makes a different host, user and password are ignored, and a front-end
// address inside a query counts for nothing.
TEST(CallerOrigin, ComparesSchemeHostAndPortWithTheFrontEnd) {
  struct Case {
    std::string_view url;
    bool local;
    bool parsed;
  };
  const Case cases[] = {
      {"https://velmor.io/", true, true},
      {"https://velmor.io:443/x", true, true},
      {"https://velmor.io./", false, true},
      {"https://user:pw@velmor.io/", true, true},
      {"https://www.velmor.io/", false, true},
      {"http://velmor.io/", false, true},
      {"https://velmor.io:8443/", false, true},
      {"wss://velmor.io/", false, true},
      // A blob: document has the origin of the page that made it (URL Standard).
      {"blob:https://velmor.io/0b9e", true, true},
      {"blob:https://evil.example/0b9e", false, true},
      {"data:text/html,hi", false, true},
      {"https://evil.example/?https://velmor.io/", false, true},
      {"", false, false},
      {"https://", false, false},
  };
  const auto home_url = front_end();
  for (const Case& c : cases) {
    const CallerOrigin origin = shell::bridge::caller_origin(home_url, c.url, false);
    EXPECT_EQ(origin.kind == CallerOrigin::Kind::kLocal, c.local) << c.url;
    EXPECT_EQ(origin.url.has_value(), c.parsed) << c.url;
  }
  EXPECT_EQ(shell::bridge::caller_origin(home_url, "https://evil.example/", true).kind,
            CallerOrigin::Kind::kLocal);
}

Grant local_main() { return Grant{GrantOrigin::local(), {"main"}, {}, std::nullopt}; }

// A list that grants things, to show the bridge follows the authority's
// answer rather than refusing everything.
TEST(BridgeWithGrants, RunsGrantedCommandsOnly) {
  AccessControlList list;
  list.allowed_commands["window:start_dragging"] = {local_main()};
  list.allowed_commands["event:listen"] = {
      Grant{GrantOrigin::remote("https://www.velmor.io/*"), {"main"}, {}, std::nullopt},
      Grant{GrantOrigin::remote("*"), {"other-window"}, {}, std::nullopt}};
  list.allowed_commands["window:unregistered"] = {local_main()};
  list.allowed_commands["window:throws"] = {local_main()};
  CommandTable table;
  // Declared before the bridge because a handler keeps a reference to it; the vector therefore
  // outlives the bridge.
  std::vector<json> seen;
  ASSERT_TRUE(table.add("window:start_dragging", [&seen](const json& args) -> shell::Result<json> {
    seen.push_back(args);
    return json{{"moved", true}};
  }).ok());
  ASSERT_TRUE(table.add("event:listen", [](const json&) -> shell::Result<json> {
    return shell::Error{"no such event"};
  }).ok());
  ASSERT_TRUE(table.add("window:throws", [](const json&) -> shell::Result<json> {
    throw std::runtime_error("boom");
  }).ok());
  const Bridge bridge(std::string(run_key), front_end(),
                      std::make_shared<AccessAuthority>(std::move(list),
                                                        shell::bridge::PermissionCatalogue{}),
                      std::move(table), shell::bridge::no_application_commands());

  const auto dragged = bridge.handle(message(run_key, 1, "window:start_dragging", {{"x", 1}}),
                                     page(home));
  ASSERT_TRUE(dragged.has_value());
  EXPECT_TRUE(dragged->ok);
  EXPECT_EQ(dragged->payload, (json{{"moved", true}}));
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_EQ(seen[0], (json{{"x", 1}}));

  // Granted for window "main" only.
  const auto other_window = bridge.handle(message(run_key, 2, "window:start_dragging"),
                                          Caller{"second", "second", home, false});
  ASSERT_TRUE(other_window.has_value());
  EXPECT_EQ(other_window->payload, "Command window:start_dragging not allowed by ACL");
  EXPECT_EQ(seen.size(), 1U);

  // Remote grant: the www page passes and gets the command's own error; a
  // foreign page is refused; an unparseable address matches no pattern,
  // not even "*".
  const auto www = bridge.handle(message(run_key, 3, "event:listen"),
                                 page("https://www.velmor.io/docs"));
  ASSERT_TRUE(www.has_value());
  // An Error returned by the function becomes the payload as it stands, without the prefix that a
  // thrown exception gets below.
  EXPECT_EQ(www->payload, "no such event");
  const auto foreign =
      bridge.handle(message(run_key, 4, "event:listen"), page("https://evil.example/"));
  ASSERT_TRUE(foreign.has_value());
  EXPECT_EQ(foreign->payload, "Command event:listen not allowed by ACL");
  // The window is other-window, which the * grant names, so the label cannot explain the refusal;
  // only the missing URL can.
  const auto unparseable = bridge.handle(message(run_key, 5, "event:listen"),
                                         Caller{"other-window", "x", "::", false});
  ASSERT_TRUE(unparseable.has_value());
  EXPECT_EQ(unparseable->payload, "Command event:listen not allowed by ACL");

  // Granted but registered by nobody.
  const auto unregistered =
      bridge.handle(message(run_key, 6, "window:unregistered"), page(home));
  ASSERT_TRUE(unregistered.has_value());
  EXPECT_EQ(unregistered->payload, "Command window:unregistered not found");

  // The exception stops inside handle and becomes a reply with the command's name and the what()
  // text, so the caller sees no throw.
  const auto thrown = bridge.handle(message(run_key, 7, "window:throws"), page(home));
  ASSERT_TRUE(thrown.has_value());
  EXPECT_FALSE(thrown->ok);
  EXPECT_EQ(thrown->payload, "Command window:throws failed: boom");
}

// When the application lists permissions for its own commands, local pages
// need grants for them too.
TEST(BridgeWithGrants, ApplicationListFlagMakesLocalAppCommandsConsultTheList) {
  // Echoes the command and its name argument. value() falls back to an empty string, so farewell
  // without arguments gives farewell followed by a space.
  const auto app_commands = [](std::string_view command, const json& args)
      -> shell::Result<json> { return json(std::string(command) + " " + args.value("name", "")); };
  // The same calls run under both flag values, and only the ungranted local command changes its
  // answer: greet has a grant, and the remote call is refused either way.
  for (const bool has_app_acl : {false, true}) {
    AccessControlList list;
    list.allowed_commands["greet"] = {local_main()};
    list.has_app_acl = has_app_acl;
    const Bridge bridge(std::string(run_key), front_end(),
                        std::make_shared<AccessAuthority>(std::move(list),
                                                          shell::bridge::PermissionCatalogue{}),
                        CommandTable{}, app_commands);

    const auto granted =
        bridge.handle(message(run_key, 1, "greet", {{"name", "ann"}}), page(home));
    ASSERT_TRUE(granted.has_value());
    EXPECT_TRUE(granted->ok);
    EXPECT_EQ(granted->payload, "greet ann");

    const auto ungranted = bridge.handle(message(run_key, 2, "farewell"), page(home));
    ASSERT_TRUE(ungranted.has_value());
    EXPECT_EQ(ungranted->ok, !has_app_acl) << "has_app_acl " << has_app_acl;
    EXPECT_EQ(ungranted->payload,
              has_app_acl ? json("Command farewell not allowed by ACL") : json("farewell "));

    // Remote pages always need a grant, and greet's grant is local only.
    const auto remote = bridge.handle(message(run_key, 3, "greet"), page("https://evil.example/"));
    ASSERT_TRUE(remote.has_value());
    EXPECT_EQ(remote->payload, "Command greet not allowed by ACL");
  }
}

// A name needs a group prefix, must be neither taken nor built in, and has to come with a
// function. add reports a breach through its result, so whoever registers commands must check it.
TEST(CommandTable, AcceptsOnlyNewGroupCommands) {
  CommandTable table;
  const auto ok = [](const json&) -> shell::Result<json> { return json(nullptr); };
  EXPECT_TRUE(table.add("opener:open_url", ok).ok());
  EXPECT_FALSE(table.add("opener:open_url", ok).ok()) << "duplicate";
  EXPECT_FALSE(table.add("greet", ok).ok()) << "application command";
  EXPECT_FALSE(table.add("core:channel_fetch", ok).ok()) << "built in";
  EXPECT_FALSE(table.add("window:close", nullptr).ok()) << "no function";
  EXPECT_NE(table.find("opener:open_url"), nullptr);
  // The rejected add must leave no entry behind, or a lookup would find a command that has no
  // function.
  EXPECT_EQ(table.find("window:close"), nullptr);
}

// A bridge must not accept an empty key when it was given none.
TEST(BridgeWithoutKey, AnswersNothing) {
  const Bridge bridge("", front_end(), velmor::acl::make_access_authority(), CommandTable{},
                      shell::bridge::no_application_commands());
  // The message is well formed and comes from the front end, so the key is the only reason left
  // for the silence.
  EXPECT_FALSE(bridge.handle(message("", 1, "greet"), page(home)).has_value());
}

}  // namespace
