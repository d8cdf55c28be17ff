/*
 * Builds a complete HTML document as one string, with its style and script inline, so the page
 * needs no further request for them. The texts of PageContent pass through html_escape on their
 * way in, while the stylesheet and the script go in as they are, since HTML does not decode
 * entities inside those elements. The countdown and the action are optional and independent of
 * each other.
 */
#include "shell/pages/internal_page.h"

#include "shell/scripts/page_scripts.h"

namespace shell::pages {

// Goes over the input once, so the ampersands it writes are not escaped again: "a<b & c" becomes
// "a&lt;b &amp; c". With both kinds of quote escaped, the result also fits inside a quoted
// attribute.
std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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

// The dark theme redefines only the colour variables; the rules below read them through var() and
// so serve both themes.
std::string_view page_stylesheet() {
  // The system's theme decides: prefers-color-scheme, no script.
  return ":root{color-scheme:light dark;--bg:#f6f7f9;--fg:#1c2430;--muted:#5a6472;--accent:#2456c8;--on-accent:#fff}"
         "@media (prefers-color-scheme:dark){:root{--bg:#15181d;--fg:#e8ebf0;--muted:#a3acb9;--accent:#7aa2ff;"
         "--on-accent:#0d1117}}"
         "html,body{height:100%;margin:0}"
         "body{background:var(--bg);color:var(--fg);font:16px/1.5 system-ui,-apple-system,\"Segoe UI\",sans-serif;"
         "display:flex;align-items:center;justify-content:center}"
         "main{max-width:34em;padding:2em}"
         "h1{font-size:1.6em;font-weight:600;margin:0 0 .5em}"
         "p{color:var(--muted);margin:0 0 1.5em}"
         "a.action{display:inline-block;background:var(--accent);color:var(--on-accent);text-decoration:none;"
         "padding:.55em 1.4em;border-radius:6px;font-weight:600}"
         "a.action:focus-visible{outline:3px solid var(--fg);outline-offset:2px}"
         "p.status{font-size:.9em;margin:-.75em 0 1.5em}";
}

std::string render_page(const PageContent& content) {
  std::string page = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                     "<meta name=\"color-scheme\" content=\"light dark\">"
                     "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>";
  page += html_escape(content.title);
  page += "</title><style>";
  page += page_stylesheet();
  page += "</style></head><body><main><h1>";
  page += html_escape(content.heading);
  page += "</h1><p>";
  page += html_escape(content.detail);
  page += "</p>";
  if (const auto& countdown = content.countdown) {
    // The data attributes hand the script the parts of the line and the event name, so the script
    // text itself need not change from page to page.
    page += "<p class=\"status\" id=\"status\" role=\"status\" data-seconds=\"";
    page += std::to_string(countdown->seconds);
    page += "\" data-before=\"" + html_escape(countdown->before);
    page += "\" data-after=\"" + html_escape(countdown->after);
    page += "\" data-done=\"" + html_escape(countdown->done);
    page += "\" data-event=\"" + html_escape(kCountdownDoneEvent) + "\">";
    // The first text is written here, so the line reads correctly before the script runs: 5
    // seconds with "Retry in " and " s" gives "Retry in 5 s", and 0 seconds gives the done text at
    // once.
    page += countdown->seconds > 0 ? html_escape(countdown->before + std::to_string(countdown->seconds) +
                                                 countdown->after)
                                   : html_escape(countdown->done);
    page += "</p>";
  }
  if (content.action) {
    page += "<a class=\"action\" id=\"action\" href=\"";
    page += html_escape(content.action->address);
    page += "\">";
    page += html_escape(content.action->label);
    page += "</a>";
  }
  page += "</main>";
  // The script comes after the main element, so the status line and the action are already in the
  // document when it runs.
  if (content.countdown) {
    page += "<script>";
    page += scripts::countdown_script();
    page += "</script>";
  }
  page += "</body></html>";
  return page;
}

}  // namespace shell::pages
