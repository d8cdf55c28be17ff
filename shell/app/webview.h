#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/core/result.h"
#include "shell/registry/service_registry.h"
#include "shell/url/url.h"

namespace shell {

// A web view as hooks see it.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual std::string_view label() const = 0;
  virtual std::string_view window_label() const = 0;
  virtual ServiceRegistry& services() = 0;

  // Runs a script in the view's current top-level document without waiting
  // for it; its result is discarded. On the event-loop thread the script is
  // handed to the engine at once and engine errors are at most logged; from
  // another thread the request is queued to the loop, and the only error is
  // a failure to queue it.
  virtual Result<void> evaluate_script(std::string script) = 0;

  // Replaces the current page with `address` by the engine's own means:
  // unlike a script run in the page, the page can neither refuse nor stop it.
  virtual Result<void> navigate(std::string address) = 0;

  // Runs `task` on the event-loop thread after the current event has been
  // handled. Hooks run inside engine events, where system UI and nested
  // message loops are unsafe: anything that may show one goes through here.
  virtual Result<void> run_after_event(std::function<void()> task) = 0;
};

enum class PageLoadPhase { kStarted, kFinished };

// A top-level document of a web view started or finished loading.
struct PageLoadNotice {
  const url::Url& url;  // the view's source address, as our parser reads it
  PageLoadPhase phase;
};

enum class NavigationDecision { kAllow, kCancel };

// The application-wide page-load hook. Called synchronously on the
// event-loop thread, before any plug-in's own page-load hook.
class PageLoadHook {
 public:
  virtual ~PageLoadHook() = default;
  virtual void operator()(WebView& view, const PageLoadNotice& notice) const = 0;

  // Asked before a top-level navigation requests anything, redirects
  // included. A cancelled navigation never reaches the network and leaves
  // the current page as it was. By default every navigation goes ahead.
  virtual NavigationDecision before_navigation(WebView&, const url::Url&) const { return NavigationDecision::kAllow; }
};

}  // namespace shell
