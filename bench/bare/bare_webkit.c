/* The bare engine: one GtkWindow holding one WebKitWebView, nothing else.
 * It is the floor the benchmarks compare Velmor against, and the stand-in
 * the end-to-end harness is exercised with.
 *
 *   velmor-bare-webkit URL [DATA_DIR]
 *
 * Without DATA_DIR the profile is ephemeral; with it, website data and
 * cookies persist under DATA_DIR/data and the cache lives in DATA_DIR/cache,
 * as an installed application's profile would. The web-process sandbox is on,
 * as in the application. Closing the window ends the process with status 0.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <stdlib.h>

enum { kExitUsage = 2, kExitStartup = 101 };

static WebKitWebsiteDataManager *new_data_manager(const char *data_dir) {
  if (data_dir == NULL) {
    return webkit_website_data_manager_new_ephemeral();
  }
  gchar *base_data = g_build_filename(data_dir, "data", NULL);
  gchar *base_cache = g_build_filename(data_dir, "cache", NULL);
  WebKitWebsiteDataManager *manager = webkit_website_data_manager_new(
      "base-data-directory", base_data, "base-cache-directory", base_cache, NULL);
  /* Cookies stay in memory unless given a file, even with base directories. */
  gchar *cookie_file = g_build_filename(base_data, "cookies.sqlite", NULL);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               cookie_file, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_free(cookie_file);
  g_free(base_cache);
  g_free(base_data);
  return manager;
}

/* Report load failures so that a harness or a benchmark run that never
 * reaches its page says why instead of timing out silently. */
static gboolean on_load_failed(WebKitWebView *view, WebKitLoadEvent event, gchar *uri, GError *error,
                               gpointer user_data) {
  (void)view;
  (void)event;
  (void)user_data;
  fprintf(stderr, "velmor-bare-webkit: loading %s failed: %s\n", uri, error->message);
  return FALSE;
}

static gboolean on_tls_errors(WebKitWebView *view, gchar *uri, GTlsCertificate *certificate,
                              GTlsCertificateFlags errors, gpointer user_data) {
  (void)view;
  (void)certificate;
  (void)user_data;
  fprintf(stderr, "velmor-bare-webkit: TLS errors 0x%x loading %s\n", (unsigned)errors, uri);
  return FALSE;
}

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s URL [DATA_DIR]\n", argv[0]);
    return kExitUsage;
  }
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "velmor-bare-webkit: cannot open the display\n");
    return kExitStartup;
  }
  const char *url = argv[1];
  const char *data_dir = argc == 3 ? argv[2] : NULL;

  WebKitWebsiteDataManager *data_manager = new_data_manager(data_dir);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  webkit_web_context_set_sandbox_enabled(context, TRUE);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "velmor-bare-webkit");
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget *view = webkit_web_view_new_with_context(context);
  g_object_unref(context);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), NULL);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);
  gtk_main();
  return EXIT_SUCCESS;
}
