// A stand-in for the runtime's engine library (EmbeddedBrowserWebView.dll)
// or, built with VELMOR_FAKE_LOADER, for Microsoft's WebView2Loader.dll. It
// records the arguments of the environment entry point and answers the
// handler at once with E_ABORT, so a test can see the call went through.
#include <windows.h>

#include <cwchar>

#include "fake_runtime_call.h"
#include "shell/webview2/webview2_api.h"

using shell::webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;


namespace {

FakeRuntimeCall last_call{};

HRESULT record(PCWSTR browser_folder, PCWSTR user_data_folder, IUnknown* options,
               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  ++last_call.calls;
  last_call.browser_folder_given = browser_folder != nullptr;
  last_call.user_data_folder_given = user_data_folder != nullptr;
  last_call.options_given = options != nullptr;
  if (user_data_folder != nullptr) std::wcsncpy(last_call.user_data_folder, user_data_folder, MAX_PATH - 1);
  if (handler != nullptr) handler->Invoke(E_ABORT, nullptr);
  return S_OK;
}

}  // namespace

extern "C" {

__attribute__((dllexport)) FakeRuntimeCall* velmor_fake_runtime_call() { return &last_call; }

#ifdef VELMOR_FAKE_LOADER
__attribute__((dllexport)) HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return record(browser_folder, user_data_folder, options, handler);
}
#else
__attribute__((dllexport)) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  last_call.check_running_instance = check_running_instance;
  last_call.runtime_type = runtime_type;
  return record(nullptr, user_data_folder, options, handler);
}
#endif

}  // extern "C"
