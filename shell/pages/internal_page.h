#pragma once
// The shell's own pages (a site that failed its certificate check, …): one
// template, one stylesheet with a light and a dark theme. Served under the
// internal scheme; they run no script.

#include <string>
#include <string_view>

namespace shell::pages {

// A link the page offers: its text and where it goes.
struct PageAction {
  std::string_view label;
  std::string_view address;
};

// A complete HTML document. Every text is escaped.
std::string internal_page(std::string_view title, std::string_view message, const PageAction& action);

std::string html_escape(std::string_view text);

}  // namespace shell::pages
