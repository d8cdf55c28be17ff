#pragma once
// The home site, derived at build time from the one setting
// VELMOR_HOME_HOST, so that the start address, the front-end location and
// the navigation guard can never disagree.

#include <string_view>

namespace velmor::home_site {

extern const std::string_view kHost;          // bare host name, lower case
extern const std::string_view kWwwHost;       // "www." + kHost
extern const std::string_view kStartAddress;  // "https://" + kHost + "/"
extern const std::string_view kRootAddress;   // "https://" + kHost

}  // namespace velmor::home_site
