// The engine-independent half of a running shell, driven the way a backend
// drives it.

#include "shell/app/app_core.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/opener/external_opener.h"
#include "src/config/app_config.h"
#include "tests/app/fakes.h"

namespace velmor {
namespace {

using testing::RecordingWebView;

// The log that the recording hook and plugin share, so that their relative order shows. It is set
// only while a fixture test runs; the recorders dereference it unchecked, so they must not be
// notified outside one.
std::vector<std::string>* g_calls = nullptr;

struct RecordingHook final : shell::PageLoadHook {
  void operator()(shell::WebView&, const shell::PageLoadNotice& notice) const override {
    g_calls->push_back("app " + notice.url.href() + (notice.phase == shell::PageLoadPhase::kStarted ? " started" : " finished"));
  }
};

struct RecordingPlugin final : shell::Plugin {
  std::string_view name() const override { return "recorder"; }
  shell::Result<void> initialize(shell::PluginContext&) override { return {}; }
  std::vector<std::string> page_scripts() const override { return {"/* plugin script */"}; }
  void on_page_load(shell::WebView&, const shell::PageLoadNotice& notice) override {
    g_calls->push_back("plugin " + notice.url.href());
  }
};

// Its name and its error text are distinct, so a test can look for each in the build error.
struct FailingPlugin final : shell::Plugin {
  std::string_view name() const override { return "broken"; }
  shell::Result<void> initialize(shell::PluginContext&) override { return shell::Error{"no backend"}; }
};

class AppCoreTest : public ::testing::Test {
 protected:
  // The opener is added before the recorder, and the page script test depends on that order. A
  // failed ASSERT here makes GoogleTest skip the test body, so tests may use core_ without a null
  // check.
  void SetUp() override {
    g_calls = &calls_;
    auto description = shell::AppDescription::with_defaults();
    description.add_plugin(
        std::make_unique<shell::opener::OpenerPlugin>(shell::opener::OpenerOptions{.link_interceptor = true}));
    description.add_plugin(std::make_unique<RecordingPlugin>());
    description.set_page_load_hook(std::make_shared<const RecordingHook>());
    auto config = build_app_config({});
    ASSERT_TRUE(config.ok());
    core_ = std::make_unique<shell::AppCore>(std::move(description), std::move(config).value());
    auto built = core_->build();
    ASSERT_TRUE(built.ok()) << built.error().message;
  }
  void TearDown() override { g_calls = nullptr; }

  // Declared before core_ and therefore destroyed after it, so the log outlives the core whose
  // hooks write to it.
  std::vector<std::string> calls_;
  std::unique_ptr<shell::AppCore> core_;
};

TEST_F(AppCoreTest, OpenerRegistersItselfWhenTheShellIsBuilt) {
  EXPECT_NE(core_->services().try_get<shell::opener::ExternalOpener>(), nullptr);
}

// The first address is given in mixed case and recorded in lower case, which shows that the hooks
// receive the parsed URL and not the raw source text. The application's line comes first in both
// phases.
TEST_F(AppCoreTest, ApplicationHookRunsBeforePluginHooks) {
  RecordingWebView view;
  core_->notify_page_load(view, "HTTPS://Example.com/x", shell::PageLoadPhase::kStarted);
  core_->notify_page_load(view, "https://velmor.test/", shell::PageLoadPhase::kFinished);
  EXPECT_EQ(calls_, (std::vector<std::string>{"app https://example.com/x started", "plugin https://example.com/x",
                                              "app https://velmor.test/ finished", "plugin https://velmor.test/"}));
}

// The sources are an empty string, text without a scheme, a path with no base to resolve against,
// and a host containing a space. Either recorder would leave a line if a notice got through.
TEST_F(AppCoreTest, SourcesThatDoNotParseRaiseNoNotice) {
  RecordingWebView view;
  for (const char* source : {"", "not a url", "/relative/path", "https://exa mple.com/"}) {
    core_->notify_page_load(view, source, shell::PageLoadPhase::kStarted);
  }
  EXPECT_TRUE(calls_.empty());
}

// The four scripts are the bridge, the drag region, the opener's link interceptor and the
// recorder's own. The last two follow the order in which SetUp added the plugins.
TEST_F(AppCoreTest, PageScriptsBridgeFirstThenShellThenPlugins) {
  auto scripts = core_->page_scripts(shell::scripts::Transport::kWebkit);
  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_NE(scripts[0].find("__VELMOR_INTERNALS__"), std::string::npos);
  EXPECT_EQ(scripts[1], shell::scripts::drag_region_script());
  EXPECT_EQ(scripts[2], shell::scripts::link_interceptor_script());
  EXPECT_EQ(scripts[3], "/* plugin script */");
}

TEST_F(AppCoreTest, BridgeRefusesThroughTheConfiguredAuthority) {
  // The run key is only in the page script; fish it out the way a page has it.
  auto bridge_script = core_->page_scripts(shell::scripts::Transport::kWebkit)[0];
  std::string key;
  // Slides a 32-character window over the script and takes the first one made only of lower-case
  // hex digits, so an earlier run of that kind would be mistaken for the key. Adding 32 to i,
  // rather than subtracting it from the size, avoids unsigned wrap-around on a short script.
  for (std::size_t i = 0; i + 32 <= bridge_script.size() && key.empty(); ++i) {
    auto candidate = bridge_script.substr(i, 32);
    if (candidate.find_first_not_of("0123456789abcdef") == std::string::npos) key = candidate;
  }
  ASSERT_EQ(key.size(), 32u);
  // Sends one message with the real key, so a refusal comes from the command check and not from a
  // wrong key. No reply becomes a null JSON value, which fails the comparisons below instead of
  // throwing.
  const auto call = [&](const char* cmd, const char* page) {
    nlohmann::json message = {{"key", key}, {"id", 7}, {"cmd", cmd}, {"args", nlohmann::json::object()}};
    auto reply = core_->handle_bridge_message(message.dump(), {"main", "main", page, false});
    return reply ? nlohmann::json::parse(*reply) : nlohmann::json();
  };
  EXPECT_EQ(call("opener:open_url", "https://velmor.test/"),
            (nlohmann::json{{"id", 7}, {"ok", false}, {"payload", "Command opener:open_url not allowed by ACL"}}));
  EXPECT_EQ(call("greet", "https://velmor.test/")["payload"], "Command greet not found");
  EXPECT_EQ(call("greet", "https://www.velmor.test/")["payload"], "Command greet not allowed by ACL");
}

// Builds its own core without the fixture, because SetUp requires a build that succeeds. The error
// must carry both the plugin's name and the reason it gave.
TEST(AppCore, PluginFailureStopsTheBuild) {
  auto description = shell::AppDescription::with_defaults();
  description.add_plugin(std::make_unique<FailingPlugin>());
  auto config = build_app_config({});
  ASSERT_TRUE(config.ok());
  shell::AppCore core(std::move(description), std::move(config).value());
  auto built = core.build();
  ASSERT_FALSE(built.ok());
  EXPECT_NE(built.error().message.find("broken"), std::string::npos);
  EXPECT_NE(built.error().message.find("no backend"), std::string::npos);
}

}  // namespace
}  // namespace velmor
