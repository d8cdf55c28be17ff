#include "shell/app/run.h"

#include "shell/app/app_core.h"
#include "shell/app/platform.h"

namespace shell {

Error run(AppDescription description, AppConfig config) {
  // The core lives until the process ends: the backend exits from inside
  // its event loop, so nothing here is destroyed on the normal path.
  static AppCore* core = nullptr;
  core = new AppCore(std::move(description), std::move(config));
  if (auto built = core->build(); !built) return built.error();
  return platform::run(*core);
}

}  // namespace shell
