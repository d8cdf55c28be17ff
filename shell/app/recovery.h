#pragma once
// One window's way back after a failure: the address a retry goes to, the
// retry schedule (policy/load_failure.h) and the crash-loop rule
// (policy/page_process.h), kept for the window between engine events. It
// decides nothing new; it remembers what those rules need.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/policy/load_failure.h"
#include "shell/policy/page_process.h"

namespace shell {

class Recovery {
 public:
  using Clock = policy::PageProcessRule::Clock;

  // Where the window starts: a retry after a failure at an address the
  // shell did not let through goes there.
  void set_start_address(std::string address) { start_address_ = std::move(address); }
  const std::string& start_address() const { return start_address_; }

  // The shell decided a top-level navigation to `address` (at any stage an
  // engine reports); `allowed` is its answer.
  void navigation_requested(std::string_view address, bool allowed);

  // A top-level document started at `address` (the shell's own pages
  // included). A site's document ends any retry.
  void document_started(std::string_view address);

  struct Retry {
    std::string target;               // what the retry loads
    std::chrono::milliseconds delay;  // when
    std::uint64_t generation;         // names this retry for take_retry
  };
  // A top-level load of `address` failed. nullopt when the page stays as it
  // is (a cancelled load, a failure of the shell's own page).
  std::optional<Retry> load_failed(std::string_view address, const policy::LoadFailure& failure);

  // The address to load for the retry `generation` if it is still the one
  // to run, or for the retry in progress when `generation` is nullopt (the
  // network came back, the user asked). Each call makes earlier retries
  // stale.
  std::optional<std::string> take_retry(std::optional<std::uint64_t> generation);
  bool retrying() const { return retry_target_.has_value(); }
  // The top-level document shown last (document_started).
  const std::string& shown_address() const { return shown_address_; }

  struct AfterProcessGone {
    policy::PageProcessOutcome outcome;
    std::string address;  // what to reload, or what the "stopped" page offers
  };
  AfterProcessGone process_gone(Clock::time_point now);

 private:
  std::string start_address_;
  // The last address the shell let through, and the document shown.
  std::string allowed_address_;
  std::string shown_address_;
  std::optional<std::string> retry_target_;
  unsigned failed_attempts_ = 0;
  // The failed attempts when the document shown started, until the next
  // navigation: an error answer found empty only once it had started (its
  // length was not declared) is one more failure, not the site answering.
  unsigned failed_attempts_before_shown_ = 0;
  std::uint64_t retry_generation_ = 0;
  policy::PageProcessRule process_rule_;
};

}  // namespace shell
