#include "shell/pages/internal_page.h"

namespace shell::pages {
namespace {

constexpr std::string_view kStylesheet =
    ":root{color-scheme:light dark;--fg:#1d1d1f;--bg:#fafafa;--muted:#5a5a5f;--accent:#0a58ca}"
    "@media (prefers-color-scheme:dark){:root{--fg:#ececf0;--bg:#1c1c1f;--muted:#a8a8b0;--accent:#7fb2ff}}"
    "body{font:16px/1.5 system-ui,sans-serif;color:var(--fg);background:var(--bg);max-width:36em;"
    "margin:20vh auto;padding:0 1em}"
    "p{color:var(--muted)}a{color:var(--accent)}";

}  // namespace

std::string html_escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string internal_page(std::string_view title, std::string_view message, const PageAction& action) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
         "<title>" + html_escape(title) + "</title><style>" + std::string(kStylesheet) + "</style></head><body>"
         "<h1>" + html_escape(title) + "</h1><p>" + html_escape(message) + "</p>"
         "<p><a href=\"" + html_escape(action.address) + "\">" + html_escape(action.label) + "</a></p>"
         "</body></html>";
}

}  // namespace shell::pages
