// Notifications the user allowed, sent to the desktop's notification
// service (org.freedesktop.Notifications) directly: one asynchronous Notify
// call, with no capability query first that a slow service could time out.

#include <cstdio>

#include "shell/gtk/window_bars.h"
#include "shell/platform/glib/gobject_ptr.h"

namespace shell::gtk {
namespace {

constexpr int kServiceTimeoutMs = 25000;

gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return TRUE;  // nowhere to show it
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susssasa{sv}i)", g_get_application_name(), 0u, "",
                                       title != nullptr ? title : "", body != nullptr ? body : "", &actions, &hints,
                                       -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kServiceTimeoutMs, nullptr,
                         [](GObject* source, GAsyncResult* result, gpointer) {
                           GError* raw = nullptr;
                           GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
                           if (reply != nullptr) {
                             g_variant_unref(reply);
                             return;
                           }
                           glib::GErrorPtr error(raw);
                           std::fprintf(stderr, "cannot show a notification: %s\n", error->message);
                         },
                         nullptr);
  g_object_unref(bus);
  return TRUE;
}

}  // namespace

void connect_notifications(EngineWindow& w) {
  g_signal_connect(w.view, "show-notification", G_CALLBACK(on_show_notification), nullptr);
}

}  // namespace shell::gtk
