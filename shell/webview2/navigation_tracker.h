#pragma once
// Matches WebView2's top-level navigation events up by navigation id.
//
// Each navigation raises NavigationStarting (once per hop: a redirect keeps
// the id), then ContentLoading when it commits, then NavigationCompleted. A
// navigation cancelled in NavigationStarting still completes (unsuccessfully,
// OPERATION_CANCELED), a navigation overtaken by a later one completes
// unsuccessfully too, and overlapping navigations complete in any order. So
// only the navigation that is on its way into the view counts, and only
// while it has not been cancelled.
//
// The shell's own pages are shown with NavigateToString, which gives the
// document the address about:blank; such a page is known by the id of the
// navigation that showed it and by the view's address being exactly that.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

// The navigation was cancelled (by a NavigationStarting handler, Stop, or a
// newer navigation).
inline constexpr auto kWebErrorOperationCanceled = static_cast<std::int32_t>(WebErrorStatus::kOperationCanceled);

// The address a NavigateToString document has.
inline constexpr std::string_view kStringDocumentAddress = "about:blank";

class NavigationTracker {
 public:
  // The shell is about to show its own page, to be reported as `address`.
  // Replaces a page still waiting to start.
  void expect_shell_page(std::string address);
  // The NavigateToString call failed: no navigation will come of it.
  void forget_shell_page();

  // NavigationStarting for `id`. True when it is the shell's own page
  // starting (the first hop of a navigation to a string document while one
  // is expected): it is neither asked about nor cancelled.
  bool claim_shell_page(std::uint64_t id, std::string_view uri, bool is_redirect);
  // The outcome of NavigationStarting for `id`: allowed navigations become
  // the one on its way into the view; a cancelled one (a cancelled redirect
  // included) never counts.
  void started(std::uint64_t id, bool allowed);

  // ContentLoading for `id` with the view's address: the address to report
  // as started, or nothing when `id` is not the navigation on its way.
  std::optional<std::string> content_loading(std::uint64_t id, std::string_view source);
  // ContentLoading for `id` with IsErrorPage: the engine's (blank) error
  // document took the view.
  void error_page_loading(std::uint64_t id);

  struct Completion {
    // The address to report as finished; nothing for a cancelled or
    // overtaken navigation.
    std::optional<std::string> finished;
    // The page on show loaded (and so has painted its own background).
    bool loaded = false;
    // Nothing of the page's to show: an error page committed, or nothing
    // at all. IsSuccess alone does not say so: it is also FALSE for a page
    // stopped by window.stop() and for a sign-in the user cancelled, whose
    // documents are on show and fine.
    bool failed = false;
  };
  // NavigationCompleted for `id` with the view's address.
  Completion completed(std::uint64_t id, bool success, std::int32_t web_error_status, std::string_view source);

  // The address under which a message from the page at `source` is
  // reported: the shell's own page while it is on show, else `source`.
  std::string sender_address(std::string_view source) const;
  // The committed document is the shell's own page.
  bool shell_page_on_show() const { return shell_page_on_show_; }

 private:
  std::string reported(std::uint64_t id, std::string_view source) const;

  std::optional<std::string> expected_shell_page_;
  // The navigation that showed (or is showing) the shell's page.
  std::optional<std::uint64_t> shell_page_id_;
  std::string shell_page_address_;
  // The navigation on its way into the view.
  std::optional<std::uint64_t> current_;
  // The committed document is the shell's page.
  bool shell_page_on_show_ = false;
  // What the navigation on its way has committed so far.
  enum class Committed { kNothing, kDocument, kErrorPage };
  Committed committed_ = Committed::kNothing;
};

// NavigationStarting's address for a NavigateToString document: about:blank,
// or the data: address some runtime versions show for it.
bool is_string_document_start(std::string_view uri);

}  // namespace shell::webview2
