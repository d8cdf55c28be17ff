#pragma once
// Start-up choices for the engine that depend on the machine, kept out of
// the backend's translation of window settings.

#include <webkit2/webkit2.h>

#include "shell/gtk/rendering_path.h"

namespace shell::gtk {

// On the software path, turns the engine's OpenGL compositing off for views
// with these settings; otherwise leaves the engine's default alone.
void apply_rendering_path(WebKitSettings* settings, RenderingPath path);

}  // namespace shell::gtk
