#include "shell/app/run.h"

#include <cstdio>
#include <cstdlib>

#include "shell/app/app_core.h"
#include "shell/app/engine.h"

namespace shell {

Error run(AppDescription description, AppConfig config) {
  // The core and the engine live until the process ends: other threads may
  // still hold views when the loop ends, so nothing here is destroyed.
  auto* core = new AppCore(std::move(description), std::move(config));
  if (auto built = core->build(); !built) return built.error();
  Engine* engine = make_platform_engine().release();
  if (auto ran = core->run(*engine); !ran) return ran.error();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(0);
}

}  // namespace shell
