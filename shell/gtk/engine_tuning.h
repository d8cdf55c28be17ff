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
// turned off. It would only carry CPU-painted frames there, yet it opens an
// EGL display (Mesa and its LLVM) in the application process; without it
// the application maps about 9 MiB less. A value the user set is kept.
void prepare_rendering_path(RenderingPath path);

}  // namespace shell::gtk
