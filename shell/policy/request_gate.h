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
//   (a redirect hop that continues the top-level
//   document's chain is one, whatever its scheme)
//   top-level document, web/data/blob, not ok   any             kRefuseNavigation (top)
//   frame document or subresource, web/data/…   any             kSend (third parties keep working)
//   about: or javascript:, any kind             any             kSend (nothing is requested)
//   any other scheme (mailto:, tel:, file:, …)  any             kRefuseNavigation (top or not)
//   an address that does not parse              any             kRefuse
//
// "Top-level document" is a redirect hop that continues a chain of
// top-level document requests (the engine follows the chain, per page: a
// plain-http hop carries no fetch destination, and its address is not the
// page's), else the request's fetch destination "document" where the engine
// names one (web requests on secure addresses); without one, it is a request
// for the page's own address, which during a top-level load is the address
// being loaded. The absence of a header never makes a request a frame's. Other schemes are refused whatever asked for them:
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
  // A redirect hop whose previous request was the top-level document's.
  bool continues_top_level = false;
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

// Whether the request is for the page's top-level document (see above).
bool is_top_level_document(const GateRequest& request);

GateDecision decide_request(const GateRequest& request, const Site& site);

}  // namespace shell::policy
