/*
 * Sorts a request by scheme, then by whether it is the top-level document's; among schemes an
 * engine loads, only that document is held to the site's rule.
 */
#include "shell/policy/request_gate.h"


namespace shell::policy {

bool is_top_level_document(const GateRequest& request) {
  if (request.continues_top_level) return true;
  // A destination that is present settles it: "iframe" gives false even when url equals page_url.
  return request.fetch_destination ? *request.fetch_destination == "document" : request.url == request.page_url;
}

GateDecision decide_request(const GateRequest& request, const Site& site) {
  const auto url = url::Url::parse(request.url);
  if (!url) return {GateOutcome::kRefuse, false};
  const std::string_view scheme = url->scheme();

  // The shell's own pages are for the shell's own loads; only they may ask
  // for more of the same.
  if (scheme == kInternalScheme) {
    const auto page = url::Url::parse(request.page_url);
    const bool from_internal_page = page && page->scheme() == kInternalScheme;
    return {from_internal_page ? GateOutcome::kSend : GateOutcome::kRefuse, false};
  }
  if (scheme == "about" || scheme == "javascript") return {GateOutcome::kSend, false};

  const bool is_main_frame = is_top_level_document(request);
  if (engine_loads_scheme(scheme)) {
    // The about and javascript schemes have already returned, so this covers http, https, data and
    // blob.
    if (!is_main_frame || site.may_load_at_top_level(*url)) return {GateOutcome::kSend, false};
    return {GateOutcome::kRefuseNavigation, true};
  }
  return {GateOutcome::kRefuseNavigation, is_main_frame};
}

}  // namespace shell::policy
