#pragma once
// What a window's title bar says.
//
//   window                              page title                   title
//   ----------------------------------  ---------------------------  ---------------------------
//   one of the settings' windows        any                          the settings' title
//   one a page opened                   nothing (blank, spaces only)  the product name
//   one a page opened                   T                            "T — product name"
//
// A page's title is the page's text: control characters become spaces,
// runs of white space one space, and it is cut at kMaxPageTitleBytes (at a
// character boundary), so that the product name always shows.

#include <cstddef>
#include <string>
#include <string_view>

namespace shell::policy {

inline constexpr std::size_t kMaxPageTitleBytes = 120;

struct WindowTitleRequest {
  bool opened_by_page = false;
  std::string_view settings_title;
  std::string_view page_title;
  std::string_view product_name;
};

[[nodiscard]] std::string window_title(const WindowTitleRequest& request);

}  // namespace shell::policy
