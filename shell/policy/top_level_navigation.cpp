/*
 * Lets a navigation proceed only when engine, address and guard all agree; otherwise picks how to
 * stop it.
 */
#include "shell/policy/top_level_navigation.h"

namespace shell::policy {

TopLevelOutcome decide_top_level_navigation(const TopLevelNavigation& navigation) {
  const bool goes_ahead = navigation.stage != TopLevelStage::kRefusedByEngine && navigation.address_parses &&
                          navigation.guard_lets_it_stay;
  if (goes_ahead) return TopLevelOutcome::kGoAhead;
  // Excluding the sent-away page keeps its own stop from asking for it again.
  const bool leaves_window_blank = !navigation.window_shows_document && !navigation.is_sent_away_page;
  return leaves_window_blank ? TopLevelOutcome::kStopAndShowSentAway : TopLevelOutcome::kStop;
}

}  // namespace shell::policy
