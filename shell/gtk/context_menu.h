#pragma once
// The context menu of a window's view, trimmed to the entries the policy
// keeps (shell/policy/context_menu.h).

#include "shell/gtk/gtk_engine.h"

namespace shell::gtk {

void connect_context_menu(EngineWindow& window);

}  // namespace shell::gtk
