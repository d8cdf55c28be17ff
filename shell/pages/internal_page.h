#pragma once
// The shell's own pages (a first load sent away, the site unreachable, the
// page stopped, …): one template and one stylesheet with a light and a dark
// theme, served under the internal scheme. Every text comes from the shell;
// nothing in a page's address or content reaches them.

#include <optional>
#include <string>
#include <string_view>

namespace shell::pages {

// A button that goes to `address` (an address the shell chose).
struct PageAction {
  std::string label;
  std::string address;
};

// A line that counts down to something the shell does by itself, kept
// current each second by the page's one script: "<before>N<after>", then
// `done` at zero, or at once when the action is taken or the shell sends
// the page the event kCountdownDoneEvent.
struct PageCountdown {
  unsigned seconds = 0;
  std::string before;
  std::string after;
  std::string done;
};
inline constexpr std::string_view kCountdownDoneEvent = "velmor-countdown-done";

struct PageContent {
  std::string title;    // the document's title
  std::string heading;  // one line, the page's headline
  std::string detail;   // one plain sentence: what happened, or why
  std::optional<PageAction> action;
  std::optional<PageCountdown> countdown;
};

// The whole document, every text HTML-escaped.
std::string render_page(const PageContent& content);

// The one stylesheet of the family, in the document's head.
std::string_view page_stylesheet();

// `text` with the five HTML-special characters escaped.
std::string html_escape(std::string_view text);

}  // namespace shell::pages
