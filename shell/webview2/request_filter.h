#pragma once
// Keeps a cancelled top-level navigation's request off the network.
//
// WebView2 asks the shell at NavigationStarting, and its documentation does
// not promise that a navigation cancelled there has requested nothing. So
// the view also reports every document request (WebResourceRequested,
// document context), and one for an address whose top-level navigation was
// just cancelled is answered here with an empty 204 response: the engine
// gets its answer from the shell and the request does not leave the
// machine. The engine does not say whether a document request is the top
// level's or a frame's, and reports only the main frame's and same-origin
// frames' (see refused_navigations.h). A page-opened window installs it
// only after its view was handed over (put_NewWindow): the runtime drops
// subscriptions made before.

#include <string>

#include "shell/webview2/com.h"
#include "shell/webview2/refused_navigations.h"
#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

class RequestFilter {
 public:
  // The environment makes the local responses; kept while the view lives.
  void set_environment(ICoreWebView2Environment& environment);
  // The view is gone: its environment is no longer held.
  void release_environment() { environment_.reset(); }
  // Starts watching `webview`'s document requests. The view must not
  // outlive this object.
  HRESULT install(ICoreWebView2& webview);
  // The top-level navigation to `uri` has been cancelled.
  void cancelled(std::string uri);

 private:
  HRESULT on_request(ICoreWebView2WebResourceRequestedEventArgs& args);

  ComPtr<ICoreWebView2Environment> environment_;
  RefusedNavigations refused_;
};

}  // namespace shell::webview2
