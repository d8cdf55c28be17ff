#pragma once
// What the shell does with a window's top-level navigation, around the
// application's guard (the page-load hook, which says whether the address
// may stay in the window and hands a foreign one to the desktop itself).
// Engines report a navigation at one of four stages:
//
//   stage                 address parses  guard    window shows a document  outcome
//   --------------------  --------------  -------  -----------------------  ---------------------
//   requested, response,  yes             lets it  —                        kGoAhead
//     or failed           yes             refuses  yes                      kStop
//                         yes             refuses  no                       kStopAndShowSentAway
//                         no              —        yes                      kStop
//                         no              —        no                       kStopAndShowSentAway
//   refused by engine     —               (asked)  yes                      kStop
//   refused by engine     —               (asked)  no                       kStopAndShowSentAway
//
// - requested: before the engine asks for the address (redirects included);
//   stopping it leaves the current document as it was.
// - refused by engine: the engine's own gate stopped it before anything was
//   sent; the guard is still asked, so that it can hand the address over.
// - response: the top-level document's answer arrived; nothing of it has
//   been parsed, run or shown.
// - failed: it failed before any answer; kGoAhead shows the failure, kStop
//   shows nothing (the address was never the window's to show).
// A window whose very first navigation is stopped would stay blank: it gets
// the shell's "sent away" page instead (never in place of that page itself).

#include <string_view>

namespace shell::policy {

enum class TopLevelStage { kRequested, kRefusedByEngine, kResponse, kFailed };

struct TopLevelNavigation {
  TopLevelStage stage = TopLevelStage::kRequested;
  bool address_parses = false;
  // The guard's answer; false when it was not asked.
  bool guard_lets_it_stay = false;
  bool window_shows_document = false;
  // The address is the shell's own "sent away" page.
  bool is_sent_away_page = false;
};

enum class TopLevelOutcome {
  kGoAhead,
  kStop,
  kStopAndShowSentAway,
};

[[nodiscard]] TopLevelOutcome decide_top_level_navigation(const TopLevelNavigation& navigation);

}  // namespace shell::policy
