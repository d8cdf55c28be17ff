// Notifications the user allowed, sent to the desktop's notification
// service (org.freedesktop.Notifications, freedesktop.org's desktop
// notifications protocol 1.2) directly: one asynchronous Notify call, with no
// capability query first that a slow service could time out. They carry the
// application's name, icon and desktop entry, so the desktop shows and
// groups them as the app's own; a click on one brings its window forward and
// tells the page (its notification's "click" event).
//
// Pages read Notification.permission before they ask: WebKit is handed the
// user's remembered answer whenever it starts a web process.

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "shell/gtk/window_bars.h"
#include "shell/platform/glib/gobject_ptr.h"

namespace shell::gtk {

// The notifications on the desktop, by the service's id, and the bus
// subscriptions that follow them. One per engine, made at the first one.
struct DesktopNotifications {
  struct Shown {
    glib::GObjectPtr<WebKitNotification> notification;
    WindowId window = 0;
  };

  GtkEngine* engine = nullptr;
  glib::GObjectPtr<GDBusConnection> bus;
  guint action_subscription = 0;
  guint closed_subscription = 0;
  std::map<guint32, Shown> shown;

  DesktopNotifications() = default;
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;
  ~DesktopNotifications() {
    if (action_subscription != 0) g_dbus_connection_signal_unsubscribe(bus.get(), action_subscription);
    if (closed_subscription != 0) g_dbus_connection_signal_unsubscribe(bus.get(), closed_subscription);
    for (auto& [id, entry] : shown) g_signal_handlers_disconnect_by_data(entry.notification.get(), this);
  }
};

namespace {

constexpr int kServiceTimeoutMs = 25000;
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Set on a WebKitNotification the page or WebKit closed before the service
// answered with its id.
constexpr const char* kClosedKey = "velmor-notification-closed";

void close_on_desktop(GDBusConnection* bus, guint32 id) {
  g_dbus_connection_call(bus, kService, kPath, kService, "CloseNotification", g_variant_new("(u)", id), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kServiceTimeoutMs, nullptr, nullptr, nullptr);
}

// The page (or WebKit, as its document went) closed a notification.
void note_closed_early(WebKitNotification* notification, gpointer) {
  g_object_set_data(G_OBJECT(notification), kClosedKey, GINT_TO_POINTER(1));
}

void on_closed_by_page(WebKitNotification* notification, gpointer data) {
  auto* desktop = static_cast<DesktopNotifications*>(data);
  for (auto it = desktop->shown.begin(); it != desktop->shown.end(); ++it) {
    if (it->second.notification.get() != notification) continue;
    const guint32 id = it->first;
    g_signal_handlers_disconnect_by_data(notification, desktop);
    desktop->shown.erase(it);  // may drop the last reference
    close_on_desktop(desktop->bus.get(), id);
    return;
  }
}

void on_desktop_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                       GVariant* parameters, gpointer data) {
  auto* desktop = static_cast<DesktopNotifications*>(data);
  guint32 id = 0;
  if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    auto it = desktop->shown.find(id);
    if (it == desktop->shown.end() || g_strcmp0(action, "default") != 0) return;
    // The window first: the page's handler may focus something in it.
    EngineWindow* w = desktop->engine->find(it->second.window);
    if (w == nullptr && !desktop->engine->windows().empty()) w = desktop->engine->windows().begin()->second.get();
    if (w != nullptr) gtk_window_present(GTK_WINDOW(w->window));
    webkit_notification_clicked(it->second.notification.get());
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    auto it = desktop->shown.find(id);
    if (it == desktop->shown.end()) return;
    glib::GObjectPtr<WebKitNotification> notification = std::move(it->second.notification);
    desktop->shown.erase(it);
    g_signal_handlers_disconnect_by_data(notification.get(), desktop);
    // Gone from the desktop: the page's "close" event.
    webkit_notification_close(notification.get());
  }
}

DesktopNotifications* desktop_notifications(GtkEngine& engine) {
  if (engine.notifications) return engine.notifications.get();
  glib::GErrorPtr error;
  GError* raw = nullptr;
  glib::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (!bus) {
    error.reset(raw);
    std::fprintf(stderr, "cannot show notifications: no session bus: %s\n", error ? error->message : "");
    return nullptr;
  }
  auto desktop = std::make_shared<DesktopNotifications>();
  desktop->engine = &engine;
  desktop->bus = std::move(bus);
  for (const char* signal : {"ActionInvoked", "NotificationClosed"}) {
    const guint subscription = g_dbus_connection_signal_subscribe(
        desktop->bus.get(), kService, kService, signal, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_desktop_signal,
        desktop.get(), nullptr);
    (g_strcmp0(signal, "ActionInvoked") == 0 ? desktop->action_subscription : desktop->closed_subscription) =
        subscription;
  }
  engine.notifications = std::move(desktop);
  return engine.notifications.get();
}

// What the Notify call's answer needs: the engine's notifications (they may
// be gone by then) and the one being shown.
struct PendingNotify {
  std::weak_ptr<DesktopNotifications> desktop;
  glib::GObjectPtr<WebKitNotification> notification;
  WindowId window = 0;
};

void on_notify_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingNotify> pending(static_cast<PendingNotify*>(data));
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
  if (reply == nullptr) {
    glib::GErrorPtr error(raw);
    std::fprintf(stderr, "cannot show a notification: %s\n", error->message);
    return;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  auto desktop = pending->desktop.lock();
  WebKitNotification* notification = pending->notification.get();
  if (!desktop || g_object_get_data(G_OBJECT(notification), kClosedKey) != nullptr) {
    // Closed while the service was showing it.
    close_on_desktop(G_DBUS_CONNECTION(source), id);
    return;
  }
  g_signal_handlers_disconnect_by_func(notification, reinterpret_cast<gpointer>(note_closed_early), nullptr);
  g_signal_connect(notification, "closed", G_CALLBACK(on_closed_by_page), desktop.get());
  desktop->shown[id] = {std::move(pending->notification), pending->window};
}

gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  DesktopNotifications* desktop = desktop_notifications(*w->engine);
  if (desktop == nullptr) return TRUE;  // nowhere to show it
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  // The desktop entry and the icon are both named by the application id
  // (the program name the windows carry).
  const char* application_id = g_get_prgname() != nullptr ? g_get_prgname() : "";
  const char* name = g_get_application_name() != nullptr ? g_get_application_name() : application_id;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // "default": what a click on the notification itself invokes.
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(application_id));
  // Until the service gives its id, a close is only noted.
  g_signal_connect(notification, "closed", G_CALLBACK(note_closed_early), nullptr);
  auto* pending = new PendingNotify{
      w->engine->notifications,
      glib::GObjectPtr<WebKitNotification>(WEBKIT_NOTIFICATION(g_object_ref(notification))), w->id};
  g_dbus_connection_call(desktop->bus.get(), kService, kPath, kService, "Notify",
                         g_variant_new("(susssasa{sv}i)", name, 0u, application_id, title != nullptr ? title : "",
                                       body != nullptr ? body : "", &actions, &hints, -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kServiceTimeoutMs, nullptr,
                         on_notify_answered, pending);
  return TRUE;
}

void on_initialize_notification_permissions(WebKitWebContext* context, gpointer data) {
  auto* engine = static_cast<GtkEngine*>(data);
  const policy::AnsweredOrigins answered = engine->events().answered_origins(policy::PermissionKind::kNotifications);
  auto to_list = [](const std::vector<std::string>& origins) {
    GList* list = nullptr;
    for (const auto& origin : origins) {
      list = g_list_prepend(list, webkit_security_origin_new_for_uri(origin.c_str()));
    }
    return list;
  };
  GList* allowed = to_list(answered.allowed);
  GList* denied = to_list(answered.denied);
  webkit_web_context_initialize_notification_permissions(context, allowed, denied);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  g_list_free_full(denied, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

}  // namespace

void connect_answered_notifications(GtkEngine& engine, WebKitWebContext* context) {
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK(on_initialize_notification_permissions), &engine);
}

void connect_notifications(EngineWindow& w) {
  g_signal_connect(w.view, "show-notification", G_CALLBACK(on_show_notification), &w);
}

}  // namespace shell::gtk
