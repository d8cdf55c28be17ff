/*
 * Describes the application to the shell and runs it. The description is made on the calling
 * thread and the configuration on a separate one, which is joined before the shell starts, so the
 * two never overlap with the run. Every failure on the way ends in shell::fatal.
 */
#include "src/main/startup.h"

#include <memory>
#include <string>

#include "shell/app/run.h"
#include "shell/opener/external_opener.h"
#include "shell/thread/named_thread.h"
#include "src/config/app_config.h"
#include "src/config/home_site.h"
#include "src/guard/navigation_guard.h"

namespace velmor {
namespace {

// The configuration is built on a thread whose stack is requested
// explicitly, eight times the main thread's reservation.
constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

}  // namespace

shell::AppDescription describe_app() {
  auto description = shell::AppDescription::with_defaults();
  description.add_plugin(std::make_unique<shell::opener::OpenerPlugin>(shell::opener::OpenerOptions{.link_interceptor = true}));
  description.set_page_load_hook(std::make_shared<const NavigationGuard>());
  description.set_site(home_site::site());
  return description;
}

void start() {
  auto description = describe_app();

  auto thread = shell::spawn_named("velmor-config", kConfigThreadStack, [] { return build_app_config({}); });
  if (!thread) shell::fatal("unable to create thread with 8MiB stack: " + thread.error().message);

  // Two results are nested here: the outer one tells whether the join succeeded, the inner one
  // whether build_app_config did. Both must be checked before the configuration is moved out.
  auto joined = std::move(thread).value().join();
  if (!joined) shell::fatal("failed to create the application configuration: " + joined.error().message);
  auto built = std::move(joined).value();
  if (!built) shell::fatal("failed to create the application configuration: " + built.error().message);

  // The return type has no success case, so coming back from run is treated as fatal.
  shell::Error error = shell::run(std::move(description), std::move(built).value());
  shell::fatal("error while running Velmor: " + error.message);
}

}  // namespace velmor
