#pragma once
// Which requests of a page may be sent, decided before anything is sent.
// An engine that can stop a request before it leaves (the Linux engine's
// web-process module) asks this for every request of every page;
// Site::may_load_at_top_level says which addresses a top-level document may
// have.
//
//   request                                     page            outcome
//   ------------------------------------------  --------------  ---------------------------
//   internal scheme, any kind                   internal page   kSend
//   internal scheme, any kind                   any other       kRefuse
//   top-level document, web/data/blob, rule ok  any             kSend
//   top-level document, web/data/blob, not ok   any             kRefuseNavigation (top)
//   frame document or subresource, web/data/…   any             kSend (third parties keep working)
//   about: or javascript:, any kind             any             kSend (nothing is requested)
//   any other scheme (mailto:, tel:, file:, …)  any             kRefuseNavigation (top or not)
//   an address that does not parse              any             kRefuse
//
// "Top-level document" is the request's fetch destination "document" where
// the engine names one (web requests); without one (other schemes), it is a
// request for the page's own address, which during a top-level load is the
// address being loaded. Other schemes are refused whatever asked for them:
// no engine loads them, and whether a refusal was a navigation at all (not
// an image, say) is for the engine's navigation decision to say.

#include <optional>
#include <string_view>

#include "shell/policy/site.h"

namespace shell::policy {

struct GateRequest {
  std::string_view url;  // the address about to be requested
  // The Sec-Fetch-Dest value the engine set, if any ("document", "iframe", …).
  std::optional<std::string_view> fetch_destination;
  // The page's top-level address: during a top-level load, the address
  // being loaded (the first of a redirect chain).
  std::string_view page_url;
};

enum class GateOutcome {
  kSend,
  kRefuse,            // nothing is sent, nobody is told
  kRefuseNavigation,  // nothing is sent; the engine reports it as a navigation
};

struct GateDecision {
  GateOutcome outcome = GateOutcome::kRefuse;
  bool is_main_frame = false;  // for kRefuseNavigation: the top-level document's

  friend bool operator==(const GateDecision&, const GateDecision&) = default;
};

GateDecision decide_request(const GateRequest& request, const Site& site);

}  // namespace shell::policy
