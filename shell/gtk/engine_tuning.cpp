/*
 * Carries out the software path in two steps: an environment variable before WebKit starts, then a
 * policy on view settings.
 */
#include "shell/gtk/engine_tuning.h"

namespace shell::gtk {

void apply_rendering_path(WebKitSettings* settings, RenderingPath path) {
  if (path == RenderingPath::kSoftware) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

void prepare_rendering_path(RenderingPath path) {
  // With FALSE, a variable already present stays, even if empty.
  if (path == RenderingPath::kSoftware) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", /*overwrite=*/FALSE);
}

}  // namespace shell::gtk
