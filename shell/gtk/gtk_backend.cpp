// The Linux backend: GTK 3 windows with WebKitGTK (4.1 API) web views.
// It only translates: window settings into GTK calls, engine events into
// page-load notices and bridge calls on the AppCore.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/app/internal_scheme.h"
#include "shell/app/platform.h"
#include "shell/app/run.h"
#include "shell/gtk/engine_tuning.h"
#include "shell/gtk/gobject_ptr.h"

namespace shell::platform {
namespace {

using gtk::GCharPtr;
using gtk::GErrorPtr;
using gtk::GObjectPtr;

// The signal detail in create_window spells this name out again as
// "script-message-with-reply-received::velmor"; the two must stay equal, or messages arrive with
// no handler connected for them.
constexpr const char* kBridgeHandlerName = "velmor";

class GtkShell;

// One window with its web view, as hooks see it.
class GtkWebView final : public WebView {
 public:
  // The shell is kept as a reference and must outlive the view. One label serves as both view and
  // window label, since each window holds a single view.
  GtkWebView(GtkShell& shell, std::string label) : shell_(shell), label_(std::move(label)) {}

  std::string_view label() const override { return label_; }
  std::string_view window_label() const override { return label_; }
  ServiceRegistry& services() override;
  Result<void> evaluate_script(std::string script) override;

  GtkShell& shell() { return shell_; }
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;  // owned by the window
  GObjectPtr<WebKitUserContentManager> content;
  // Calls that get no answer keep their reply open, so the page's promise
  // stays pending; bounded, the oldest is answered by being released.
  std::vector<WebKitScriptMessageReply*> unanswered;

  ~GtkWebView() override {
    // Gives back the references on_bridge_message took when it stored these replies.
    for (auto* reply : unanswered) webkit_script_message_reply_unref(reply);
  }

 private:
  GtkShell& shell_;
  std::string label_;
};

// Holds what the windows share: the web context, the window records and the count that ends the
// main loop. The order is create_context, then create_window, which passes context_ to each view.
class GtkShell {
 public:
  // Remembers the constructing thread as the loop's thread, so construct it on the thread that
  // will call gtk_main, as run does.
  explicit GtkShell(AppCore& core) : core_(core), loop_thread_(std::this_thread::get_id()) {}

  AppCore& core() { return core_; }
  bool on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

  Result<void> create_context();
  Result<void> create_window(const WindowSettings& settings);
  void window_closed(GtkWebView* view);

 private:
  AppCore& core_;
  std::thread::id loop_thread_;
  GObjectPtr<WebKitWebContext> context_;
  // Records are added but not erased when their window closes: signal handlers and queued scripts
  // hold plain pointers to them. The unique_ptr keeps each address stable while the vector grows.
  std::vector<std::unique_ptr<GtkWebView>> views_;
  // Raised at the end of a successful create_window, lowered by window_closed. Pop-ups are not
  // counted.
  int open_windows_ = 0;
};

ServiceRegistry& GtkWebView::services() { return shell_.core().services(); }

// Success means only that the script was started or queued. Its value is dropped, and an error in
// it shows up later on stderr, not in the Result.
Result<void> GtkWebView::evaluate_script(std::string script) {
  // Captures nothing, so that it converts to the plain function pointer stored in Queued.
  auto run = [](GtkWebView* self, const std::string& text) {
    webkit_web_view_evaluate_javascript(
        self->view, text.c_str(), static_cast<gssize>(text.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          GError* raw = nullptr;
          GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw));
          if (raw != nullptr) {
            // The finish call hands over the error, so the pointer frees it once the message is
            // printed.
            GErrorPtr error(raw);
            std::fprintf(stderr, "script evaluation failed: %s\n", error->message);
          }
        },
        nullptr);
  };
  // On the loop's thread the script starts at once, so it can overtake one that another thread
  // queued earlier.
  if (shell_.on_loop_thread()) {
    run(this, script);
    return {};
  }
  struct Queued {
    GtkWebView* self;
    std::string script;
    void (*run)(GtkWebView*, const std::string&);
  };
  // Owned by the queued call: the destroy function passed below deletes it after the callback has
  // run. The script is moved in because the caller's string is gone by then.
  auto* queued = new Queued{this, std::move(script), run};
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* q = static_cast<Queued*>(data);
        q->run(q->self, q->script);
        // Runs once; continuing the source would evaluate the script again on each turn of the
        // loop.
        return G_SOURCE_REMOVE;
      },
      queued, [](gpointer data) { delete static_cast<Queued*>(data); });
  return {};
}

// Joins with exactly one separator: "/home/u/.cache" and "app" give "/home/u/.cache/app". The name
// is copied first because a string_view need not end in a NUL, which g_build_filename relies on.
std::string join_path(const char* base, std::string_view name) {
  GCharPtr path(g_build_filename(base, std::string(name).c_str(), nullptr));
  return path.get();
}

// Serves the packaged assets under the shell's internal scheme.
void serve_internal_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* core = static_cast<AppCore*>(data);
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  for (const Asset& asset : core->config().assets) {
    // The match is exact and the first one wins; no index page is substituted for a folder's path.
    if (asset.path == path) {
      // The stream reads the asset's bytes in place, with no copy and no free function, so the
      // configured assets must stay alive and unchanged while a request is being served.
      GObjectPtr<GInputStream> stream(
          g_memory_input_stream_new_from_data(asset.content.data(), static_cast<gssize>(asset.content.size()), nullptr));
      webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(asset.content.size()), nullptr);
      return;
    }
  }
  // An unknown path ends as a failed load with a not-found error, not as an empty page. The copy
  // supplies the NUL that %s needs.
  GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", std::string(path).c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// Any failure here stops the start of the application, as run returns the error before a window
// exists.
Result<void> GtkShell::create_context() {
  const std::string& identifier = core_.settings().identity.identifier;
  // The persistent profile: data and cache folders named after the
  // application identifier in the user's XDG folders.
  const std::string data_dir = join_path(g_get_user_data_dir(), identifier);
  const std::string cache_dir = join_path(g_get_user_cache_dir(), identifier);
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  if (!data) return Error{"cannot create the website data manager"};

  // Cookies are kept in memory unless given a file.
  const std::string cookie_file = join_path(data_dir.c_str(), "cookies.sqlite");
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()),
                                               cookie_file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  // The context keeps its own reference to the data manager, so the local one may go at the end of
  // this function.
  context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  if (!context_) return Error{"cannot create the web context"};
  // Off by default in this API; must be set before the first load.
  webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
  // The core is passed without a destroy function because it is only borrowed;
  // serve_internal_scheme casts it back, so the pointer type must stay AppCore.
  webkit_web_context_register_uri_scheme(context_.get(), std::string(kInternalScheme).c_str(), serve_internal_scheme,
                                         &core_, nullptr);
  return {};
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  // At STARTED the view may still report the previous address; at COMMITTED
  // it is the new document's, which is what a started notice is about.
  PageLoadPhase phase;
  if (event == WEBKIT_LOAD_COMMITTED) {
    phase = PageLoadPhase::Started;
  } else if (event == WEBKIT_LOAD_FINISHED) {
    phase = PageLoadPhase::Finished;
  } else {
    return;
  }
  const char* uri = webkit_web_view_get_uri(view);
  // Without an address there is nothing to report, so the notice is dropped.
  if (uri == nullptr) return;
  self->shell().core().notify_page_load(*self, uri, phase);
}

// Passes a page's string message to the core and returns its answer as a string, which settles the
// page's promise. TRUE on each path tells WebKit that the message was handled here.
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (!jsc_value_is_string(message)) return TRUE;  // not ours: no answer
  GCharPtr text(jsc_value_to_string(message));
  const char* uri = webkit_web_view_get_uri(self->view);
  BridgeCaller caller{self->window_label(), self->label(), uri != nullptr ? uri : "", false};
  auto answer = self->shell().core().handle_bridge_message(text.get(), caller);
  if (!answer) {
    // Keep the reply open so that the page's call never settles.
    constexpr std::size_t kMaxUnanswered = 256;
    // At 256 kept replies the oldest is released before the new one is added, so the 257th call
    // lets go of the first and the size stays at 256.
    if (self->unanswered.size() == kMaxUnanswered) {
      webkit_script_message_reply_unref(self->unanswered.front());
      self->unanswered.erase(self->unanswered.begin());
    }
    // The signal only lends the reply; this extra reference keeps it open after the handler
    // returns.
    self->unanswered.push_back(webkit_script_message_reply_ref(reply));
    return TRUE;
  }
  // The value has to be made in the context the message came from to be usable as its reply.
  GObjectPtr<JSCValue> value(jsc_value_new_string(jsc_value_get_context(message), answer->c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
  return TRUE;
}

// Pages may open windows of their own (sign-in pop-ups and the like): they
// get a plain window in the same profile, without the bridge.
GtkWidget* on_create_popup(WebKitWebView* related, WebKitNavigationAction*, gpointer) {
  // An empty manager carries neither the page scripts nor the message handler, which is what keeps
  // the bridge out of the pop-up. No load-changed handler is connected either, so its loads give
  // the core no notices.
  GObjectPtr<WebKitUserContentManager> plain(webkit_user_content_manager_new());
  auto* popup = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                             plain.get(), nullptr));
  // The window is made only at this signal, when WebKit knows the size the page asked for.
  g_signal_connect(popup, "ready-to-show", G_CALLBACK(+[](WebKitWebView* v, gpointer) {
                     GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
                     WebKitWindowProperties* props = webkit_web_view_get_window_properties(v);
                     GdkRectangle geometry{};
                     webkit_window_properties_get_geometry(props, &geometry);
                     // Each side falls back separately: a request for 500 wide with no height
                     // gives 500 by 600.
                     gtk_window_set_default_size(GTK_WINDOW(window), geometry.width > 0 ? geometry.width : 800,
                                                 geometry.height > 0 ? geometry.height : 600);
                     gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(v));
                     // Swapped, so that the window and not the view is the argument: a page
                     // closing itself destroys the window along with the view inside it.
                     g_signal_connect_swapped(v, "close", G_CALLBACK(gtk_widget_destroy), window);
                     gtk_widget_show_all(window);
                   }),
                   nullptr);
  return GTK_WIDGET(popup);
}

void set_window_icon(GtkWindow* window, const WindowIcon& icon) {
  // The pixbuf trusts the given dimensions, so the buffer must hold exactly four bytes a pixel: 32
  // by 32 needs 4096. Anything else leaves the window without this icon. Multiplying as size_t
  // avoids a narrower overflow.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) return;
  // The pixels are not copied, so the icon's buffer must outlive the pixbuf; here it belongs to
  // the core's configuration.
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                        static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                        static_cast<int>(icon.width * 4), nullptr, nullptr));
  if (pixbuf) gtk_window_set_icon(window, pixbuf.get());
}

Result<void> GtkShell::create_window(const WindowSettings& settings) {
  // Signal handlers get the raw pointer, while ownership moves to views_ only at the end.
  auto handle = std::make_unique<GtkWebView>(*this, settings.label);
  GtkWebView* self = handle.get();

  self->content.reset(webkit_user_content_manager_new());
  for (const std::string& source : core_.page_scripts(scripts::Transport::webkit)) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(self->content.get(), script);
    // The manager holds its own reference to the script, so ours is dropped.
    webkit_user_script_unref(script);
  }
  // Connected before the handler is registered, so that no message can arrive unheard.
  g_signal_connect(self->content.get(), "script-message-with-reply-received::velmor", G_CALLBACK(on_bridge_message),
                   self);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(self->content.get(), kBridgeHandlerName,
                                                                              nullptr)) {
    return Error{"cannot register the bridge's message handler"};
  }

  GObjectPtr<WebKitSettings> view_settings(webkit_settings_new());
  webkit_settings_set_enable_javascript(view_settings.get(), !settings.javascript_disabled);
  // Developer tools stay off unless the settings turn them on.
  webkit_settings_set_enable_developer_extras(view_settings.get(), settings.devtools.value_or(false));
  // Lets pages open windows without a user gesture; such requests reach on_create_popup.
  webkit_settings_set_javascript_can_open_windows_automatically(view_settings.get(), TRUE);
  if (settings.user_agent) webkit_settings_set_user_agent(view_settings.get(), settings.user_agent->c_str());
  gtk::apply_rendering_path(view_settings.get(), gtk::rendering_path());  // engine_tuning.h
  // WebKitGTK binds no zoom keys itself, so zoom shortcuts stay off.

  self->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                            self->content.get(), "settings", view_settings.get(), nullptr));
  g_signal_connect(self->view, "load-changed", G_CALLBACK(on_load_changed), self);
  g_signal_connect(self->view, "create", G_CALLBACK(on_create_popup), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  self->window = window;
  GtkWindow* gtk_window = GTK_WINDOW(window);
  gtk_window_set_title(gtk_window, settings.title.c_str());
  gtk_window_set_default_size(gtk_window, static_cast<int>(settings.width), static_cast<int>(settings.height));
  GdkGeometry geometry{};
  int hints = 0;
  if (settings.min_width || settings.min_height) {
    // A limit given for one side only leaves the other open: a minimum width of 400 alone becomes
    // 400 by 0, and a missing maximum becomes G_MAXSHORT, 32767.
    geometry.min_width = static_cast<int>(settings.min_width.value_or(0));
    geometry.min_height = static_cast<int>(settings.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (settings.max_width || settings.max_height) {
    geometry.max_width = static_cast<int>(settings.max_width.value_or(G_MAXSHORT));
    geometry.max_height = static_cast<int>(settings.max_height.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  gtk_window_set_resizable(gtk_window, settings.resizable);
  gtk_window_set_decorated(gtk_window, settings.decorations);
  gtk_window_set_deletable(gtk_window, settings.closable);
  gtk_window_set_skip_taskbar_hint(gtk_window, settings.skip_taskbar);
  gtk_window_set_keep_above(gtk_window, settings.always_on_top);
  gtk_window_set_keep_below(gtk_window, settings.always_on_bottom);
  gtk_window_set_accept_focus(gtk_window, settings.focusable);
  if (settings.centred) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  // A position counts only when both coordinates are given.
  if (settings.x && settings.y) gtk_window_move(gtk_window, static_cast<int>(*settings.x), static_cast<int>(*settings.y));
  if (core_.config().default_window_icon) set_window_icon(gtk_window, *core_.config().default_window_icon);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(self->view));
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* view = static_cast<GtkWebView*>(data);
                     view->shell().window_closed(view);
                   }),
                   self);

  auto address = core_.start_address(settings);
  if (!address) return address.error();
  webkit_web_view_load_uri(self->view, address.value().c_str());
  if (settings.maximized) gtk_window_maximize(gtk_window);
  if (settings.fullscreen) gtk_window_fullscreen(gtk_window);
  // A window that starts hidden is still loaded and counted as open, so it keeps the application
  // running.
  if (settings.visible) {
    gtk_widget_show_all(window);
    if (settings.focused) gtk_window_present(gtk_window);
  }
  ++open_windows_;
  views_.push_back(std::move(handle));
  return {};
}

void GtkShell::window_closed(GtkWebView*) {
  // Closing the last counted window ends the loop, even if a pop-up is still showing.
  if (--open_windows_ == 0) gtk_main_quit();
}

}  // namespace

// Returns only when the start fails; once the loop has run, the process exits from here with
// status 0.
Error run(AppCore& core) {
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot initialise GTK: no display"};
  auto* shell = new GtkShell(core);  // lives until the process ends
  // Must come before the loop starts, as the windows made in the idle callback need the context.
  if (auto made = shell->create_context(); !made) return made.error();

  // Windows are created once the loop runs.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* s = static_cast<GtkShell*>(data);
        for (const WindowSettings& window : s->core().settings().windows) {
          if (!window.create_at_start) continue;
          // One window that cannot be made ends the whole start, including the windows after it in
          // the settings.
          if (auto made = s->create_window(window); !made) fatal("Failed to setup app: " + made.error().message);
        }
        return G_SOURCE_REMOVE;
      },
      shell);
  gtk_main();
  std::fflush(stdout);
  std::exit(0);
}

}  // namespace shell::platform
