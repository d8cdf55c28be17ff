/*
 * Two paths meet here: cancelled() notes an address with the current time, and on_request() looks
 * a document request's address up in that record and either supplies a response or leaves the
 * event untouched, which lets the request go on. set_environment() has to come before the first
 * match, since the environment makes the response. A failure to read the address or to answer is
 * logged and not returned to the runtime.
 */
#include "shell/webview2/request_filter.h"

#include <utility>

#include "shell/platform/win/text.h"
#include "shell/webview2/log.h"

namespace shell::webview2 {
namespace {

constexpr int kNoContent = 204;

}  // namespace

void RequestFilter::set_environment(ICoreWebView2Environment& environment) {
  environment_ = ComPtr<ICoreWebView2Environment>::retain(&environment);
}

HRESULT RequestFilter::install(ICoreWebView2& webview) {
  auto handler = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return args != nullptr ? on_request(*args) : S_OK;
      });
  if (!handler) return E_OUTOFMEMORY;
  EventRegistrationToken token{};
  HRESULT hr = webview.add_WebResourceRequested(handler.get(), &token);
  // The event is raised just for requests that a filter matches, so the subscription alone would
  // report nothing.
  if (SUCCEEDED(hr)) hr = webview.AddWebResourceRequestedFilter(L"*", WebResourceContext::kDocument);
  return hr;
}

void RequestFilter::cancelled(std::string uri) { refused_.cancelled(std::move(uri), RefusedNavigations::Clock::now()); }

HRESULT RequestFilter::on_request(ICoreWebView2WebResourceRequestedEventArgs& args) {
  // Other parts of the shell may add filters of their own: only documents
  // are ours.
  WebResourceContext context{};
  if (FAILED(args.get_ResourceContext(&context)) || context != WebResourceContext::kDocument) return S_OK;
  ComPtr<ICoreWebView2WebResourceRequest> request;
  CoTaskString uri;
  HRESULT hr = args.get_Request(request.put());
  if (SUCCEEDED(hr) && !request) hr = E_POINTER;
  if (SUCCEEDED(hr)) hr = request->get_Uri(uri.put());
  if (FAILED(hr)) {
    log_failure(win::hresult_text("cannot read a document request's address", hr));
    return S_OK;
  }
  // A match uses up the cancel here, before the response exists: a second request for the same
  // address goes out normally.
  if (!refused_.take(win::to_utf8(uri.get()), RefusedNavigations::Clock::now())) return S_OK;

  ComPtr<ICoreWebView2WebResourceResponse> response;
  hr = environment_ ? environment_->CreateWebResourceResponse(nullptr, kNoContent, L"No Content", L"",
                                                              response.put())
                    : E_UNEXPECTED;
  if (SUCCEEDED(hr) && !response) hr = E_POINTER;
  if (SUCCEEDED(hr)) hr = args.put_Response(response.get());
  if (FAILED(hr)) log_failure(win::hresult_text("cannot answer a cancelled navigation's request", hr));
  return S_OK;
}

}  // namespace shell::webview2
