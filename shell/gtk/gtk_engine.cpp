// The Linux engine: GTK 3 windows with WebKitGTK (4.1 API) web views. It
// only translates: engine calls into GTK and WebKit calls, WebKit's signals
// into EngineEvents.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "shell/app/engine.h"
#include "shell/gtk/gtk_engine.h"
#include "shell/gtk/closing.h"
#include "shell/gtk/keys.h"
#include "shell/gtk/engine_tuning.h"
#include "shell/gtk/recovery.h"
#include "shell/gtk/new_window.h"
#include "shell/gtk/navigation.h"
#include "shell/gtk/profile.h"
#include "shell/gtk/window_bars.h"
#include "shell/platform/glib/gobject_ptr.h"
#include "shell/platform/user_folders.h"

namespace shell::gtk {

using glib::GErrorPtr;
using glib::GObjectPtr;

Result<void> GtkEngine::create_context(const WindowRequest& request) {
  // The persistent profile: data in the chosen profile folder, cache in the
  // user's cache folder under the same name.
  GObjectPtr<WebKitWebsiteDataManager> data;
  if (request.profile_folder) {
    const std::string cache_dir = platform::join_path(g_get_user_cache_dir(), request.application_id);
    if (auto ready = prepare_engine_folders(*request.profile_folder, cache_dir); !ready) return ready.error();
    data.reset(webkit_website_data_manager_new("base-data-directory", request.profile_folder->c_str(),
                                               "base-cache-directory", cache_dir.c_str(), nullptr));
    if (!data) return Error{"cannot create the website data manager"};
    // Cookies are kept in memory unless given a file.
    const std::string cookie_file = platform::join_path(*request.profile_folder, "cookies.sqlite");
    warn_if_cookie_store_unusable(cookie_file);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()),
                                                 cookie_file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  } else {
    context_.reset(webkit_web_context_new());
  }
  if (!context_) return Error{"cannot create the web context"};
  // Off by default in this API; must be set before the first load.
  webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
  if (!request.site) return Error{"no site to apply to the engine's pages"};
  if (auto prepared = prepare_navigation(*this, context_.get(), *request.site); !prepared) return prepared.error();
  connect_answered_notifications(*this, context_.get());
  return {};
}

Result<void> GtkEngine::initialize(EngineEvents& events) {
  events_ = &events;
  prepare_rendering_path(rendering_path());
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot initialise GTK: no display"};
  connect_network_monitor(*this);
  watch_session_end(*this);
  return {};
}

void GtkEngine::load(WindowId id, std::string url) {
  EngineWindow* w = find(id);
  if (w == nullptr) return;
  note_own_load(*w, url);
  webkit_web_view_load_uri(w->view, url.c_str());
}

void GtkEngine::replace_page(WindowId id, std::string url) {
  EngineWindow* w = find(id);
  if (w == nullptr) return;
  // A page's scripts can stop any load (window.stop() in a loop): they go
  // with its web process, and the next load starts a fresh one.
  webkit_web_view_terminate_web_process(w->view);
  note_own_load(*w, url);
  webkit_web_view_load_uri(w->view, url.c_str());
}

void GtkEngine::close_window(WindowId id) {
  if (EngineWindow* w = find(id)) gtk_widget_destroy(w->window);
}

bool GtkEngine::post(std::function<void()> task) {
  // Always queued, also on the loop thread: a task posted from a signal
  // handler runs after WebKit's event, never inside it
  // (g_main_context_invoke would run it at once there).
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  const bool attached = g_source_attach(source, nullptr) != 0;
  g_source_unref(source);
  return attached;
}

void GtkEngine::run_loop() { gtk_main(); }
void GtkEngine::quit() { gtk_main_quit(); }

}  // namespace shell::gtk

namespace shell {
std::unique_ptr<Engine> make_platform_engine() { return std::make_unique<gtk::GtkEngine>(); }
}  // namespace shell
