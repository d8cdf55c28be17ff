// One window with its web view on WebKitGTK: the GTK window from the
// window's settings, its view (or the related view a page's window.open
// asked for), and each concern connected to it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/bridge_channel.h"
#include "shell/gtk/closing.h"
#include "shell/gtk/context_menu.h"
#include "shell/gtk/engine_tuning.h"
#include "shell/gtk/gtk_engine.h"
#include "shell/gtk/keys.h"
#include "shell/gtk/navigation.h"
#include "shell/gtk/new_window.h"
#include "shell/gtk/recovery.h"
#include "shell/gtk/window_bars.h"
#include "shell/platform/glib/gobject_ptr.h"

namespace shell::gtk {
namespace {

using glib::GObjectPtr;

// Wraps the icon's raw pixels, four bytes each for red, green, blue and alpha, with no padding
// between rows: an icon 32 pixels wide has a row stride of 128 bytes. The rgba buffer therefore
// has to hold width * height * 4 bytes. If no pixbuf can be made, the window keeps its default
// icon.
void set_window_icon(GtkWindow* window, const WindowIcon& icon) {
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                        static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                        static_cast<int>(icon.width * 4), nullptr, nullptr));
  if (pixbuf) gtk_window_set_icon(window, pixbuf.get());
}

void apply_geometry(GtkWindow* window, const WindowSettings& settings) {
  gtk_window_set_default_size(window, static_cast<int>(settings.width), static_cast<int>(settings.height));
  GdkGeometry geometry{};
  int hints = 0;
  // One given minimum is enough to set the hint; the other side becomes 0, which asks for no
  // minimum there.
  if (settings.min_width || settings.min_height) {
    geometry.min_width = static_cast<int>(settings.min_width.value_or(0));
    geometry.min_height = static_cast<int>(settings.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  // GTK reads both maximum fields once the hint is set, so a missing side gets G_MAXSHORT rather
  // than the zero left by the initialiser. A max_width of 800 alone gives 800 by 32767, in effect
  // a limit on the width only.
  if (settings.max_width || settings.max_height) {
    geometry.max_width = static_cast<int>(settings.max_width.value_or(G_MAXSHORT));
    geometry.max_height = static_cast<int>(settings.max_height.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  if (settings.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // Needs both coordinates; one without the other is ignored.
  if (settings.x && settings.y) gtk_window_move(window, static_cast<int>(*settings.x), static_cast<int>(*settings.y));
}

void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* w = static_cast<EngineWindow*>(data);
  // WebKit returns null while the page has no title, and the core then gets an empty string.
  const char* title = webkit_web_view_get_title(view);
  w->engine->events().page_title_changed(w->id, title != nullptr ? title : "");
}

}  // namespace

// Sets the native title bar text. An id that find does not know is ignored, so a late call for a
// closed window does nothing.
void GtkEngine::set_window_title(WindowId id, std::string title) {
  if (EngineWindow* w = find(id)) gtk_window_set_title(GTK_WINDOW(w->window), title.c_str());
}

// Builds the record, then the content manager, the view and last the GTK window, since later steps
// attach to what the earlier ones made. The steps that can return an error all come before the
// view exists; from there on the function runs through to success.
Result<void> GtkEngine::create_window(const WindowRequest& request) {
  const WindowSettings& settings = *request.settings;
  // Runs while the engine has no web context, so the process-wide names are set before the context
  // and the first GTK window are made.
  if (!context_) {
    // Desktops match windows to their launcher by this name.
    g_set_prgname(request.application_id.c_str());
    gdk_set_program_class(request.application_id.c_str());
    // The name the desktop shows for the app's notifications.
    if (!request.product_name.empty()) g_set_application_name(request.product_name.c_str());
    if (auto made = create_context(request); !made) return made.error();
  }
  // The local unique_ptr owns the record until the end. An early error return frees it together
  // with its content manager, and windows_ never holds a half-built window.
  auto owned = std::make_unique<EngineWindow>();
  EngineWindow* w = owned.get();
  w->engine = this;
  w->id = request.id;

  w->content.reset(webkit_user_content_manager_new());
  if (auto channel = connect_bridge_channel(*w); !channel) return channel.error();
  if (auto followed = follow_user_activations(*w); !followed) return followed.error();
  if (auto followed = follow_history_keys(*w); !followed) return followed.error();

  GObjectPtr<WebKitSettings> view_settings(webkit_settings_new());
  webkit_settings_set_enable_javascript(view_settings.get(), !settings.javascript_disabled);
  // Developer tools are off unless the settings turn them on explicitly.
  webkit_settings_set_enable_developer_extras(view_settings.get(), settings.devtools.value_or(false));
  // Windows only after a user's gesture.
  webkit_settings_set_javascript_can_open_windows_automatically(view_settings.get(), FALSE);
  if (settings.user_agent) webkit_settings_set_user_agent(view_settings.get(), settings.user_agent->c_str());
  // Applied before the view is made, so that the view starts with its rendering choice already in
  // the settings it is given.
  apply_rendering_path(view_settings.get(), rendering_path());
  // WebKitGTK binds no zoom keys itself, so zoom shortcuts stay off.

  w->channel = w->id;
  // Both conditions are needed: a request that names an opener while answering_create is false
  // gets an ordinary view and its own channel. Taking the opener's channel, not its id, keeps
  // chains together: if window 1 opens 2 and 2 opens 3, all three have channel 1, which
  // sender_address compares against.
  if (request.opener && answering_create) {
    EngineWindow* opener = find(*request.opener);
    if (opener == nullptr) return Error{"the window that asked for a new one is gone"};
    w->view = new_related_view(*opener, w->content.get(), view_settings.get());
    // WebKit gives the related page its opener's content manager.
    w->channel = opener->channel;
  } else {
    // The context and the content manager can be given to a WebKitWebView only at construction,
    // hence g_object_new with properties instead of setters afterwards.
    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                           w->content.get(), "settings", view_settings.get(), nullptr));
  }
  connect_navigation(*w);
  connect_new_window(*w, request);
  connect_context_menu(*w);
  connect_recovery(*w);
  g_signal_connect(w->view, "notify::title", G_CALLBACK(on_title_changed), w);

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(w->window);
  gtk_window_set_title(window, settings.title.c_str());
  apply_geometry(window, settings);
  // Overrides the default size that apply_geometry just took from the settings, and needs both
  // sides. With settings of 1024 by 768 and a request for 400 by 300 the window opens at 400 by
  // 300; the minimum and maximum hints stay in force.
  if (request.width && request.height) {
    gtk_window_set_default_size(window, static_cast<int>(*request.width), static_cast<int>(*request.height));
  }
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_deletable(window, settings.closable);
  gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
  gtk_window_set_keep_above(window, settings.always_on_top);
  gtk_window_set_keep_below(window, settings.always_on_bottom);
  gtk_window_set_accept_focus(window, settings.focusable);
  if (request.icon) set_window_icon(window, *request.icon);

  // The container takes over the view's reference, so the view lives as long as the window holds
  // it and w->view is a borrowed pointer.
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  connect_window_bars(*w);
  // The find bar goes into the bar column.
  connect_browser_keys(*w);
  // Comes after both the window and the view exist, because it connects signals on each.
  connect_closing(*w);
  g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* gone = static_cast<EngineWindow*>(data);
                     // The engine and id are copied out first, so that nothing reads the record
                     // once forget has been called. The core hears window_closed last, when the
                     // engine has already been told to drop the window.
                     GtkEngine* engine = gone->engine;
                     const WindowId id = gone->id;
                     // The view and its content manager may outlive this
                     // record while GTK tears them down: no signal may reach it.
                     g_signal_handlers_disconnect_by_data(gone->view, gone);
                     g_signal_handlers_disconnect_by_data(gone->content.get(), gone);
                     gone->view = nullptr;
                     engine->forget(id);
                     engine->events().window_closed(id);
                   }),
                   w);
  if (settings.maximized) gtk_window_maximize(window);
  if (settings.fullscreen) gtk_window_fullscreen(window);
  // Moving the unique_ptr leaves the record at its address, so w and the pointers given to the
  // signal handlers stay valid. The id has to be new, since emplace does not replace an existing
  // entry. Registering before the window is shown lets handlers that run during showing find it.
  windows_.emplace(request.id, std::move(owned));
  // A window a page asked for shows once the engine says it is ready.
  if (settings.visible && !request.opener) {
    gtk_widget_show_all(w->window);
    if (settings.focused) gtk_window_present(window);
  }
  return {};
}

}  // namespace shell::gtk
