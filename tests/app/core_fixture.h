#pragma once
// The shell's core wired as the program ships it: the application's own
// description (describe_app: the opener with its link interceptor, the
// navigation guard, the home site) and configuration, over a fake engine.
// Two things differ, so that a test touches nothing outside it: the
// opener's platform half records instead of launching, and the profile
// lives in a throwaway folder.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app/app_core.h"
#include "shell/opener/external_opener.h"
#include "src/config/app_config.h"
#include "src/main/startup.h"
#include "tests/app/fake_engine.h"
#include "tests/app/fakes.h"

namespace velmor::testing {

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("velmor-core-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             std::to_string(counter++) + "-" + (test != nullptr ? test->name() : "fixture"));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Registers a recorder as the external opener, so that hand-overs never
// reach the desktop; the page scripts are the real opener's.
class RecordingOpenerPlugin final : public shell::Plugin {
 public:
  explicit RecordingOpenerPlugin(std::shared_ptr<RecordingOpener> opener) : opener_(std::move(opener)) {}
  std::string_view name() const override { return "opener"; }
  shell::Result<void> initialize(shell::PluginContext& context) override {
    if (!context.services.manage<shell::opener::ExternalOpener>(opener_)) return shell::Error{"registered twice"};
    return {};
  }
  std::vector<std::string> page_scripts() const override {
    return shell::opener::OpenerPlugin(shell::opener::OpenerOptions{.link_interceptor = true}).page_scripts();
  }

 private:
  std::shared_ptr<RecordingOpener> opener_;
};

class CoreFixture : public ::testing::Test {
 protected:
  // The core as shipped; `data_directory` replaces the throwaway profile.
  void make_core(std::optional<std::string> data_directory = std::nullopt) {
    opener_ = std::make_shared<RecordingOpener>();
    auto description = describe_app();
    ASSERT_EQ(description.plugins().size(), 1u) << "the application describes one plug-in, the opener";
    description.plugins().front() = std::make_unique<RecordingOpenerPlugin>(opener_);
    auto config = build_app_config({});
    ASSERT_TRUE(config.ok());
    auto value = std::move(config).value();
    value.settings.windows.at(0).data_directory = data_directory.value_or((profile_.path() / "profile").string());
    core_ = std::make_unique<shell::AppCore>(std::move(description), std::move(value));
    ASSERT_TRUE(core_->build().ok());
    core_->set_fatal_handler([this](std::string_view message) { fatal_.emplace_back(message); });
  }

  // Runs the shell until the scenario ends or the last window closes.
  void run() { ASSERT_TRUE(core_->run(engine_).ok()); }

  // Makes the core and runs `scenario` with the main window open. Each
  // later call is a relaunch: a new core over the same profile, on an engine
  // of its own (engine_ keeps the first run's record).
  void run(std::function<void(shell::AppCore&, shell::EngineEvents&)> scenario) {
    FakeEngine* engine = &engine_;
    if (core_) engine = relaunches_.emplace_back(std::make_unique<FakeEngine>()).get();
    make_core();
    engine->scenario.push_back([this, scenario](shell::EngineEvents& events) { scenario(*core_, events); });
    ASSERT_TRUE(core_->run(*engine).ok());
  }

  FakeEngine::Window& main_window() { return engine_.windows.at(1); }

  TempFolder profile_;
  FakeEngine engine_;
  std::vector<std::unique_ptr<FakeEngine>> relaunches_;
  std::unique_ptr<shell::AppCore> core_;
  std::shared_ptr<RecordingOpener> opener_;
  std::vector<std::string> fatal_;
};

}  // namespace velmor::testing
