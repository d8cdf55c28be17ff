/*
 * Implements the engine interface in memory: calls are appended to records, many of them per
 * window, and events reach the core through the sink that initialize stores. run_loop drives
 * everything on the calling thread: posted tasks drain first, then one scenario step runs, then
 * whatever that step posted. Delayed tasks stay outside that loop and run when a test fires them,
 * so no test waits for real time. initialize has to come before any scenario step or window close,
 * because both use the stored sink.
 */
#pragma once
// A stand-in for a browser engine: records every call the core makes and
// lets a test raise the events an engine would.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app/engine.h"

namespace velmor::testing {

class FakeEngine final : public shell::Engine {
 public:
  struct Window {
    shell::WindowRequest request;
    std::vector<std::string> scripts;
    std::vector<std::string> loads;
    std::vector<std::string> evaluated;
    std::vector<std::string> replaced;
    std::map<shell::BridgeMessageId, std::string> replies;
    int pages_asked = 0;
    // What had been added when each load was asked for.
    std::vector<std::size_t> scripts_at_load;
    bool closed = false;
    std::vector<std::string> titles;  // every set_window_title
  };

  shell::scripts::Transport bridge_transport() const override { return shell::scripts::Transport::kWebkit; }

  shell::Result<void> initialize(shell::EngineEvents& events) override {
    // Stored before the failure check, so the sink is set even when start-up is refused.
    events_ = &events;
    if (fail_initialize) return shell::Error{"no display"};
    return {};
  }
  shell::Result<void> create_window(const shell::WindowRequest& request) override {
    // running is true only while run_loop is executing, so a window asked for earlier gets an
    // error and leaves no record.
    if (!running) return shell::Error{"windows are made once the loop runs"};
    if (fail_create) return shell::Error{"the engine refused the window"};
    windows[request.id].request = request;
    return {};
  }
  void add_document_start_script(shell::WindowId id, std::string source) override {
    // at throws for an id that was never created, so a call for an unknown window surfaces instead
    // of quietly making an empty record.
    windows.at(id).scripts.push_back(std::move(source));
  }
  void load(shell::WindowId id, std::string url) override {
    auto& window = windows.at(id);
    // Taken at the same moment as the load, so both lists share an index: two scripts added before
    // the first load give scripts_at_load[0] == 2. replace_page adds to neither list.
    window.scripts_at_load.push_back(window.scripts.size());
    window.loads.push_back(std::move(url));
  }
  void replace_page(shell::WindowId id, std::string url) override {
    windows.at(id).replaced.push_back(std::move(url));
  }
  // Closing is reported at once, as GTK does.
  void close_window(shell::WindowId id) override {
    auto& window = windows.at(id);
    if (window.closed) return;
    // Set before the event is raised, so a handler that closes the same window again returns at
    // the check above instead of recursing.
    window.closed = true;
    events_->window_closed(id);
  }
  void ask_page_to_close(shell::WindowId id) override { ++windows.at(id).pages_asked; }
  std::size_t running_downloads(shell::WindowId id) override {
    auto it = downloads_running.find(id);
    return it == downloads_running.end() ? 0 : it->second;
  }
  void cancel_downloads(shell::WindowId id) override {
    downloads_cancelled.push_back(id);
    downloads_running.erase(id);
  }
  bool ask_close_question(shell::WindowId id, const shell::policy::CloseQuestion& question) override {
    close_questions.emplace_back(id, question.text);
    return true;
  }
  void set_window_title(shell::WindowId id, std::string title) override {
    windows.at(id).titles.push_back(std::move(title));
  }
  bool ask_page_to_leave(shell::WindowId id) override {
    if (!can_ask_to_leave) return false;
    asked_to_leave.push_back(id);
    return true;
  }
  void evaluate_script(shell::WindowId id, std::string source) override {
    windows.at(id).evaluated.push_back(std::move(source));
  }
  void reply(shell::WindowId id, shell::BridgeMessageId message, std::string json) override {
    // Keyed by message, so a second reply to the same message overwrites the first.
    windows.at(id).replies[message] = std::move(json);
  }
  bool post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (refuse_posts) return false;
    tasks_.push_back(std::move(task));
    return true;
  }
  bool post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    // The delay is recorded, not waited for. Unlike post, this takes no lock, so it belongs on the
    // thread that runs the loop.
    delayed.push_back({delay, std::move(task)});
    return true;
  }
  bool hand_over_to_running_instance(std::string_view application_id) override {
    claimed_id = std::string(application_id);
    return another_instance_runs;
  }
  // Runs the oldest delayed task as if its time had come; false if none.
  bool fire_delayed() {
    if (delayed.empty()) return false;
    // Moved out and popped before it runs, so a task that schedules a successor appends to a queue
    // it has already left. Order is that of scheduling, not of delay: 4 s queued before 2 s runs
    // first.
    auto task = std::move(delayed.front().task);
    delayed.pop_front();
    task();
    return true;
  }
  // Runs queued tasks, then the test's scenario step by step, until quit.
  void run_loop() override {
    running = true;
    while (!quit_called) {
      // Going round again drains the queue completely before the next step, so a step sees the
      // effects of tasks posted by the one before. quit_called is checked again after each task.
      if (run_one_task()) continue;
      // With no tasks and no steps left the loop ends even if nobody called quit, so a test cannot
      // hang here.
      if (scenario.empty()) break;
      auto step = std::move(scenario.front());
      scenario.pop_front();
      step(*events_);
    }
    running = false;
  }
  void quit() override { quit_called = true; }

  bool run_one_task() {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return false;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs after the lock is released: a task that posts another would otherwise lock the same
    // non-recursive mutex twice on one thread.
    task();
    return true;
  }
  std::size_t queued_tasks() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }

  struct Delayed {
    std::chrono::milliseconds delay;
    std::function<void()> task;
  };
  std::map<shell::WindowId, Window> windows;
  // Downloads each window's bar shows running; every cancel_downloads and
  // every ask_close_question (window, text), in order.
  std::map<shell::WindowId, std::size_t> downloads_running;
  std::vector<shell::WindowId> downloads_cancelled;
  std::vector<std::pair<shell::WindowId, std::string>> close_questions;
  // Every ask_page_to_leave, in order.
  std::vector<shell::WindowId> asked_to_leave;
  bool can_ask_to_leave = true;
  std::deque<Delayed> delayed;
  std::string claimed_id;
  bool another_instance_runs = false;
  std::deque<std::function<void(shell::EngineEvents&)>> scenario;
  bool running = false;
  bool quit_called = false;
  bool fail_initialize = false;
  bool fail_create = false;
  bool refuse_posts = false;

 private:
  shell::EngineEvents* events_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace velmor::testing
