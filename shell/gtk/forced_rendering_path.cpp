// Compiled only into test builds of the application, with
// VELMOR_FORCED_RENDERING_PATH set to a RenderingPath value's name: the
// end-to-end tests run the same pages on each rendering path, whatever
// machine they run on.
#include "shell/gtk/rendering_path.h"

#ifndef VELMOR_FORCED_RENDERING_PATH
#error "VELMOR_FORCED_RENDERING_PATH must name a RenderingPath value"
#endif

namespace shell::gtk {

std::optional<RenderingPath> forced_rendering_path() { return RenderingPath::VELMOR_FORCED_RENDERING_PATH; }

}  // namespace shell::gtk
