#pragma once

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
};

enum class PageLoadPhase { Started, Finished };

// A top-level document of a web view started or finished loading.
struct PageLoadNotice {
  const url::Url& url;  // the view's source address, as our parser reads it
  PageLoadPhase phase;
};

// The application-wide page-load hook. Called synchronously on the
// event-loop thread, before any plug-in's own page-load hook.
class PageLoadHook {
 public:
  virtual ~PageLoadHook() = default;
  virtual void operator()(WebView& view, const PageLoadNotice& notice) const = 0;
};

}  // namespace shell
