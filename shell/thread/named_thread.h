#pragma once
// Threads with a name and an explicitly requested stack size, whose job's
// result (or the news that the job failed) comes back through join().

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "shell/core/result.h"

namespace shell {

namespace detail {

// An OS thread running a type-erased body; the body never throws.
class NativeThread {
 public:
  static Result<NativeThread> start(const std::string& name, std::size_t stack_size, std::function<void()> body);
  NativeThread(NativeThread&& other) noexcept;
  NativeThread& operator=(NativeThread&&) = delete;
  NativeThread(const NativeThread&) = delete;
  ~NativeThread();  // joins a thread that was not joined
  void join();

 private:
  struct Handle;
  explicit NativeThread(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace detail

template <class T>
class JoinHandle {
 public:
  // Waits for the thread to end; the job's value, or an Error when the job
  // failed (threw) — the thread's name and the failure are in the message.
  Result<T> join() && {
    thread_.join();
    if (slot_->value) return std::move(*slot_->value);
    return Error{"thread '" + slot_->name + "' failed: " + slot_->failure};
  }

 private:
  template <class F>
  friend auto spawn_named(std::string name, std::size_t stack_size, F job)
      -> Result<JoinHandle<std::invoke_result_t<F&>>>;

  struct Slot {
    std::string name;
    std::optional<T> value;
    std::string failure;
  };
  JoinHandle(std::shared_ptr<Slot> slot, detail::NativeThread thread)
      : slot_(std::move(slot)), thread_(std::move(thread)) {}

  std::shared_ptr<Slot> slot_;
  detail::NativeThread thread_;
};

// Starts `job` on a new thread called `name` with a stack of `stack_size`
// bytes. Fails with the system's error when the thread cannot be created.
template <class F>
auto spawn_named(std::string name, std::size_t stack_size, F job) -> Result<JoinHandle<std::invoke_result_t<F&>>> {
  using T = std::invoke_result_t<F&>;
  auto slot = std::make_shared<typename JoinHandle<T>::Slot>();
  slot->name = name;
  auto body = [slot, job = std::move(job)]() mutable noexcept {
    try {
      slot->value.emplace(job());
    } catch (const std::exception& e) {
      slot->failure = e.what();
    } catch (...) {
      slot->failure = "unknown exception";
    }
  };
  auto thread = detail::NativeThread::start(name, stack_size, std::move(body));
  if (!thread) return thread.error();
  return JoinHandle<T>(std::move(slot), std::move(thread).value());
}

}  // namespace shell
