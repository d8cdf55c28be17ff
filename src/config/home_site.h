#pragma once
// The home site, derived at build time from the one setting
// VELMOR_HOME_HOST, so that the start address, the front-end location and
// the navigation guard can never disagree. The two rules that decide "is
// this the home site?" live here, side by side: the guard's host rule below
// and the bridge's origin rule (a page whose origin is the front-end
// location's, shell::url::Origin).

#include <string_view>

#include "shell/url/url.h"

namespace velmor::home_site {

extern const std::string_view kHost;          // bare host name, lower case
extern const std::string_view kWwwHost;       // "www." + kHost
extern const std::string_view kStartAddress;  // "https://" + kHost + "/"
extern const std::string_view kRootAddress;   // "https://" + kHost

// The guard's host rule: the host, as serialised, is exactly kHost or
// kWwwHost — no case folding, no trailing-dot removal; any scheme, port,
// path or user information.
inline bool is_home_host(const shell::url::Url& url) {
  const auto host = url.serialized_host();
  return host && (*host == kHost || *host == kWwwHost);
}

}  // namespace velmor::home_site
