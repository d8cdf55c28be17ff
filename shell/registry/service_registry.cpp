/*
 * Reports a failed required lookup and ends the process; get() has no return after this call.
 */
#include "shell/registry/service_registry.h"

#include <cstdio>
#include <cstdlib>

namespace shell {

void ServiceRegistry::missing_service(std::string_view type_name) {
  // A string_view need not end in a NUL, so the length is passed along.
  std::fprintf(stderr, "service not registered: %.*s\n", static_cast<int>(type_name.size()), type_name.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace shell
