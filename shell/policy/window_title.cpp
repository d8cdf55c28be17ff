/*
 * Builds the text of a window's title bar. A settings window gets its own title unchanged. A
 * page's title goes through tidy() first and, if anything is left, is joined to the product name.
 */
#include "shell/policy/window_title.h"

namespace shell::policy {
namespace {

bool is_space_or_control(unsigned char c) { return c <= 0x20 || c == 0x7f; }

// The page's title as one line of text, cut without splitting a UTF-8
// sequence.
std::string tidy(std::string_view title) {
  std::string out;
  bool pending_space = false;
  for (const char ch : title) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_space_or_control(c)) {
      // Leading white space finds out still empty and leaves the flag unset; trailing white space
      // sets it, but no later character comes to write the space.
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    out.push_back(ch);
  }
  if (out.size() > kMaxPageTitleBytes) {
    // out[end] is the first byte to be dropped. While it is a continuation byte, the cut lies
    // inside a character and moves back to that character's lead byte.
    std::size_t end = kMaxPageTitleBytes;
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
    out.resize(end);
    while (!out.empty() && out.back() == ' ') out.pop_back();
  }
  return out;
}

}  // namespace

std::string window_title(const WindowTitleRequest& request) {
  if (!request.opened_by_page) return std::string(request.settings_title);
  std::string page = tidy(request.page_title);
  if (page.empty()) return std::string(request.product_name);
  return page + " \u2014 " + std::string(request.product_name);
}

}  // namespace shell::policy
