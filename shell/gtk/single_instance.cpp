// One Velmor per user on Linux: a unique name on the session bus, derived
// from the application identifier. The first process owns it and answers
// "Present" by showing its window; a second one finds it owned, asks it to
// present, and ends. With no session bus each process starts on its own,
// and so does one that finds the name held by a program that is not
// Velmor (it knows no "Present"): it says so and starts as a separate
// instance.

#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "shell/gtk/gtk_engine.h"
#include "shell/platform/glib/gobject_ptr.h"

namespace shell::gtk {
namespace {

using glib::GErrorPtr;
using glib::GObjectPtr;

constexpr const char* kMethodPresent = "Present";
constexpr gint kCallTimeoutMs = 5000;
// org.freedesktop.DBus.RequestName's flag and answers.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

// The bus connection stays open as long as the process: closing it would
// give the name away.
GDBusConnection* claimed_bus = nullptr;

// "io.velmor.desktop" → "/io/velmor/desktop"; bus names allow '-', paths do not.
std::string object_path(std::string_view application_id) {
  std::string path = "/";
  for (const char c : application_id) path += c == '.' ? '/' : (c == '-' ? '_' : c);
  return path;
}

void present_windows(GtkEngine& engine) {
  for (const auto& [id, window] : engine.windows()) {
    GtkWindow* gtk_window = GTK_WINDOW(window->window);
    gtk_widget_show(window->window);
    gtk_window_deiconify(gtk_window);
    gtk_window_present(gtk_window);
  }
}

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                    GDBusMethodInvocation* invocation, gpointer data) {
  if (g_strcmp0(method, kMethodPresent) == 0) present_windows(*static_cast<GtkEngine*>(data));
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GDBusNodeInfo* interface_description(std::string_view interface_name) {
  const std::string xml = "<node><interface name='" + std::string(interface_name) + "'><method name='" +
                          kMethodPresent + "'/></interface></node>";
  return g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
}

}  // namespace

bool GtkEngine::hand_over_to_running_instance(std::string_view application_id) {
  if (!g_dbus_is_name(std::string(application_id).c_str())) return false;
  const std::string name(application_id);
  const std::string path = object_path(application_id);

  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (!bus) {
    GErrorPtr error(raw);
    return false;  // no session bus: nothing to hand over to
  }

  // The object is in place before the name is taken, so that a second
  // launch never finds the name without it.
  GDBusNodeInfo* node = interface_description(name);
  if (node == nullptr) return false;
  static const GDBusInterfaceVTable kVTable{on_method_call, nullptr, nullptr, {}};
  const guint registration = g_dbus_connection_register_object(bus.get(), path.c_str(), node->interfaces[0],
                                                               &kVTable, this, nullptr, nullptr);
  g_dbus_node_info_unref(node);

  GVariant* reply = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", name.c_str(), kDoNotQueue),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                nullptr, &raw);
  if (reply == nullptr) {
    GErrorPtr error(raw);
    std::fprintf(stderr, "cannot claim %s on the session bus: %s\n", name.c_str(), error->message);
    if (registration != 0) g_dbus_connection_unregister_object(bus.get(), registration);
    return false;
  }
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  if (answer == kPrimaryOwner || answer == kAlreadyOwner) {
    if (registration == 0) std::fprintf(stderr, "cannot offer %s on the session bus\n", path.c_str());
    claimed_bus = bus.release();
    return false;
  }
  if (registration != 0) g_dbus_connection_unregister_object(bus.get(), registration);

  // Another process is Velmor for this user: it shows its window.
  GVariant* presented = g_dbus_connection_call_sync(bus.get(), name.c_str(), path.c_str(), name.c_str(),
                                                    kMethodPresent, nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                    kCallTimeoutMs, nullptr, &raw);
  if (presented != nullptr) {
    g_variant_unref(presented);
    return true;
  }
  GErrorPtr error(raw);
  if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
    std::fprintf(stderr,
                 "another program holds %s on the session bus (%s): starting as a separate instance of Velmor\n",
                 name.c_str(), error->message);
    return false;
  }
  std::fprintf(stderr, "Velmor is already running, but did not answer: %s\n", error->message);
  return true;
}

}  // namespace shell::gtk
