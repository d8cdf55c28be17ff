#pragma once
// The home site of this build, derived at build time from the one setting
// VELMOR_HOME_HOST, so that the start address, the front-end location, the
// navigation guard and every decision the shell makes on a page's behalf
// start from the same value (shell/policy/site.h).

#include "shell/policy/site.h"

namespace velmor::home_site {

const shell::policy::Site& site();

}  // namespace velmor::home_site
