#pragma once
// Start-up choices for the engine that depend on the machine, kept out of
// the backend's translation of window settings.

#include <webkit2/webkit2.h>

#include "shell/gtk/rendering_path.h"

namespace shell::gtk {

// On the software path, turns the engine's OpenGL compositing off for views
// with these settings; otherwise leaves the engine's default alone.
void apply_rendering_path(WebKitSettings* settings, RenderingPath path);

// What must be chosen before GTK and WebKit start, while the process has no
// other threads: on the software path, the engine's DMA-BUF renderer is
// turned off. It would only carry CPU-painted frames there, yet it makes a
// GL context in the application process (Mesa's software renderer); without
// it the application process uses about 5 MiB less, and starts no slower.
// A value the user set is kept.
void prepare_rendering_path(RenderingPath path);

}  // namespace shell::gtk
