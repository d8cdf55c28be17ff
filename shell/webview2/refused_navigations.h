#pragma once
// The top-level navigations the shell has just cancelled, so that the
// engine's document request for one of them can be answered locally
// instead of reaching the server (request_filter.cpp).
//
// WebView2 reports document requests (WebResourceRequested, document
// context) without saying which frame asks. The filter call used,
// AddWebResourceRequestedFilter (deprecated since ICoreWebView2_22's
// AddWebResourceRequestedFilterWithRequestSourceKinds, whose slots our ABI
// notes do not carry yet), reports the main frame's requests and those of
// same-origin frames only; a cross-origin frame's requests are not seen. A request is taken for a cancelled top-level navigation only
// when it asks for exactly the address that navigation was cancelled at,
// shortly after the cancel; each cancel answers one request. Every other
// document request, a third-party frame's included, goes out as before.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace shell::webview2 {

class RefusedNavigations {
 public:
  using Clock = std::chrono::steady_clock;
  // How long after its cancel a request still counts as the navigation's:
  // the engine asks at once, if at all.
  static constexpr Clock::duration kLifetime = std::chrono::seconds(10);
  // A page cancelling navigations in a loop cannot grow the record.
  static constexpr std::size_t kCapacity = 32;

  // The top-level navigation to `uri` was cancelled at `now`.
  void cancelled(std::string uri, Clock::time_point now);
  // Whether a document request for `uri` at `now` is a cancelled
  // navigation's; if so, that cancel is used up.
  bool take(std::string_view uri, Clock::time_point now);

 private:
  struct Entry {
    std::string uri;
    Clock::time_point at;
  };
  void forget_expired(Clock::time_point now);
  std::deque<Entry> entries_;  // oldest first
};

}  // namespace shell::webview2
