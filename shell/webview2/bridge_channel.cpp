/*
 * Carries text both ways between the page and the shell. Incoming strings go to the window's
 * web_message hook together with the sender's address, while outgoing JSON and scripts are
 * converted to UTF-16 and passed to the view. Sending needs a live view: without one, the message
 * or script is logged and dropped, not queued.
 */
#include "shell/webview2/bridge_channel.h"

#include "shell/platform/win/text.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/log.h"

namespace shell::webview2 {
namespace {

HRESULT on_web_message(BrowserWindow& window, ICoreWebView2WebMessageReceivedEventArgs& args) {
  window.renderer() = RendererWatch{};  // the page's renderer answers
  // The bridge sends strings; anything else is not for us.
  CoTaskString message;
  if (FAILED(args.TryGetWebMessageAsString(message.put()))) return S_OK;
  CoTaskString source;
  if (const HRESULT hr = args.get_Source(source.put()); FAILED(hr)) {
    // Without a sender the hook could not tell which page is speaking, so the message is dropped.
    log_failure(win::hresult_text("cannot read the sender's address", hr));
    return S_OK;
  }
  if (window.hooks().web_message) {
    // The tracker turns the engine's reported source into the address the hook sees.
    window.hooks().web_message(win::to_utf8(message.get()), window.navigation().tracker.sender_address(win::to_utf8(source.get())));
  }
  return S_OK;
}

}  // namespace

HRESULT subscribe_bridge_channel(BrowserWindow& window) {
  auto web_message = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      [&window](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        return args != nullptr ? on_web_message(window, *args) : S_OK;
      });
  if (!web_message) return E_OUTOFMEMORY;
  EventRegistrationToken token{};
  // The token is not kept, so the subscription lasts as long as the view.
  return window.webview()->add_WebMessageReceived(web_message.get(), &token);
}

void post_json(BrowserWindow& window, const std::string& json) {
  if (window.webview() == nullptr) return log_failure("no web view to post a message to");
  const std::wstring text = win::to_utf16(json);
  log_if_failed(window.webview()->PostWebMessageAsJson(text.c_str()), "cannot post a message to the page");
}

void execute_script(BrowserWindow& window, const std::string& source) {
  if (window.webview() == nullptr) return log_failure("no web view to run a script in; dropped");
  auto completed = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT error, LPCWSTR) {
    log_if_failed(error, "a script failed");
    return S_OK;
  });
  const std::wstring text = win::to_utf16(source);
  // A handler that could not be allocated is logged through the same path as a failed call.
  log_if_failed(completed ? window.webview()->ExecuteScript(text.c_str(), completed.get()) : E_OUTOFMEMORY,
                "cannot run a script");
}

}  // namespace shell::webview2
