// Where this program's web-process module is: lib/<program>/web-process/
// beside the folder the program runs from, both in the build tree
// (build/…/src/velmor, build/…/lib/velmor/web-process/) and installed
// (/usr/bin/velmor, /usr/lib/velmor/web-process/),
// so that it is found without any setting. Compiled into each program with
// the identity its own module is built with.
#include <glib.h>

#include "shell/gtk/request_gate.h"
#include "shell/gtk/request_gate_protocol.h"
#include "shell/platform/glib/gobject_ptr.h"

#if !defined(VELMOR_GATE_IDENTITY) || !defined(VELMOR_GATE_FOLDER)
#error "VELMOR_GATE_IDENTITY and VELMOR_GATE_FOLDER must be set for the program"
#endif

namespace shell::gtk {

RequestGateModule request_gate_module() {
  static const RequestGateModule module = [] {
    // The program's own file, links resolved, not what it was started as.
    glib::GCharPtr program(g_file_read_link("/proc/self/exe", nullptr));
    glib::GCharPtr folder(g_path_get_dirname(program ? program.get() : "."));
    glib::GCharPtr joined(g_build_filename(folder.get(), VELMOR_GATE_FOLDER, nullptr));
    glib::GCharPtr canonical(g_canonicalize_filename(joined.get(), nullptr));
    return RequestGateModule{canonical.get(), request_gate::versioned_identity(VELMOR_GATE_IDENTITY)};
  }();
  return module;
}

}  // namespace shell::gtk
