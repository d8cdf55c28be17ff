#include "shell/policy/site.h"

#include <array>

namespace shell::policy {
namespace {

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// The scheme of an address as an engine reports it: the text before the
// first colon, when that is a scheme at all.
std::optional<std::string_view> scheme_of(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  return address.substr(0, colon);
}

}  // namespace

std::string internal_address(std::string_view path) {
  return std::string(kInternalScheme) + "://localhost" + std::string(path);
}

bool is_internal_address(std::string_view address) {
  const auto scheme = scheme_of(address);
  return scheme && equals_ignoring_ascii_case(*scheme, kInternalScheme);
}

bool engine_loads_scheme(std::string_view scheme) {
  constexpr std::array<std::string_view, 6> kLoadable = {"http", "https", "about", "data", "blob", "javascript"};
  for (std::string_view loadable : kLoadable) {
    if (equals_ignoring_ascii_case(scheme, loadable)) return true;
  }
  return false;
}

bool engine_loads_address(std::string_view address) {
  const auto scheme = scheme_of(address);
  return scheme && engine_loads_scheme(*scheme);
}

Site::Site(std::string host, std::optional<std::string> let_through_host)
    : host_(std::move(host)), www_host_("www." + host_), let_through_host_(std::move(let_through_host)) {}

std::string Site::start_address() const { return "https://" + host_ + "/"; }

std::string Site::root_address() const { return "https://" + host_; }

bool Site::is_home_host(const url::Url& url) const {
  if (host_.empty()) return false;
  const auto host = url.serialized_host();
  return host && (*host == host_ || *host == www_host_);
}

bool Site::is_home_document(const url::Url& url) const {
  if (url.scheme() == "blob") {
    // WHATWG URL: a blob URL's origin is that of the URL in its path.
    const auto inner = url::Url::parse(url.pathname());
    return inner && inner->scheme() != "blob" && is_home_document(*inner);
  }
  // Grants need a secure origin: a plain-http page of the home host could
  // be anyone's on the way.
  return url.scheme() == "https" && is_home_host(url);
}

bool Site::is_home_document(std::string_view address) const {
  const auto url = url::Url::parse(address);
  return url && is_home_document(*url);
}

bool Site::may_load_at_top_level(const url::Url& url) const {
  if (is_home_host(url) || url.scheme() == kInternalScheme) return true;
  return let_through_host_ && url.serialized_host() == std::string_view(*let_through_host_);
}

bool Site::may_leave_app(const url::Url& url) {
  const auto scheme = url.scheme();
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace shell::policy
