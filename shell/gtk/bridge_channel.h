#pragma once
// The bridge's channel of a window: messages from its pages become
// EngineEvents::bridge_message, answered with GtkEngine::reply.

#include "shell/core/result.h"
#include "shell/gtk/gtk_engine.h"

namespace shell::gtk {

// Before the window's view is made: the view takes the content manager.
[[nodiscard]] Result<void> connect_bridge_channel(EngineWindow& w);

}  // namespace shell::gtk
