// A stand-in for the runtime's engine library (EmbeddedBrowserWebView.dll)
// that keeps WebView2's documented event contract, for running a whole
// program (VelmorCheck) against it under Wine:
// - completion handlers and events arrive later, from the message loop;
// - each navigation has an id; NavigationStarting may cancel it, and a
//   cancelled navigation still completes, unsuccessfully (OPERATION_CANCELED);
// - a navigation to an address under a web-resource filter asks
//   WebResourceRequested for the document; without a response it fails;
// - NavigateToString shows the document at about:blank;
// - scripts added for document creation apply to documents committed after
//   the engine confirmed them;
// - an error answer with a body, a page that stops itself, a page that asks
//   before it is left and a script's pop-up end as Microsoft's reference
//   pages describe (see navigate() and open_popup()).
// Pages run no JavaScript here. The stand-in knows the check's own page
// script (check_page.h) by its text: a document that got it answers posted
// messages with "echo:<json>" and evaluates the check's result script.
#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "fake_page_requests.h"
#include "tools/velmor_check/check_page.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace velmor::wine_test {
namespace {

namespace page = velmor::check;

#define VELMOR_NOT_USED(signature) \
  HRESULT STDMETHODCALLTYPE signature override { return E_NOTIMPL; }

// Runs work later on the calling thread's message loop.
class Later {
 public:
  void run(std::function<void()> work) {
    if (window_ == nullptr) {
      WNDCLASSEXW window_class{};
      window_class.cbSize = sizeof window_class;
      window_class.lpfnWndProc = window_proc;
      window_class.hInstance = GetModuleHandleW(nullptr);
      window_class.lpszClassName = L"VelmorStandInEngine";
      RegisterClassExW(&window_class);
      window_ = CreateWindowExW(0, L"VelmorStandInEngine", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    }
    queue_.push_back(std::move(work));
    PostMessageW(window_, WM_APP, 0, 0);
  }

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HWND window_ = nullptr;
  std::deque<std::function<void()>> queue_;
  friend Later& later();
};

Later& later() {
  static Later instance;
  return instance;
}

LRESULT CALLBACK Later::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_APP) return DefWindowProcW(window, message, wparam, lparam);
  auto& queue = later().queue_;
  if (!queue.empty()) {
    auto work = std::move(queue.front());
    queue.pop_front();
    work();
  }
  return 0;
}

// Up to ICoreWebView2_11, for ContextMenuRequested's subscription.
class StandInWebView final : public WebViewStub<ICoreWebView2_11> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    static const IID* const kKnown[] = {&IID_IUnknown,          &ICoreWebView2::iid,   &ICoreWebView2_2::iid,
                                        &ICoreWebView2_3::iid,  &ICoreWebView2_4::iid, &ICoreWebView2_5::iid,
                                        &ICoreWebView2_6::iid,  &ICoreWebView2_7::iid, &ICoreWebView2_8::iid,
                                        &ICoreWebView2_9::iid,  &ICoreWebView2_10::iid, &ICoreWebView2_11::iid};
    for (const IID* known : kKnown) {
      if (IsEqualIID(riid, *known)) {
        *object = static_cast<ICoreWebView2_11*>(this);
        AddRef();
        return S_OK;
      }
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** value) override {
    settings_.AddRef();
    *value = &settings_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    dialog_ = ComPtr<ICoreWebView2ScriptDialogOpeningEventHandler>::retain(handler);
    token->value = 6;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    new_window_ = ComPtr<ICoreWebView2NewWindowRequestedEventHandler>::retain(handler);
    token->value = 7;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    *value = co_task_string(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    const std::wstring address = uri;
    later().run([this, address] { navigate(address, false); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override {
    later().run([this] { navigate(L"data:text/html;charset=utf-8;base64,PCFkb2N0eXBlIGh0bWw+", true); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    starting_ = ComPtr<ICoreWebView2NavigationStartingEventHandler>::retain(handler);
    token->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override {
    loading_ = ComPtr<ICoreWebView2ContentLoadingEventHandler>::retain(handler);
    token->value = 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    completed_ = ComPtr<ICoreWebView2NavigationCompletedEventHandler>::retain(handler);
    token->value = 3;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    const std::wstring text = script;
    auto done = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::retain(handler);
    later().run([this, text, done] {
      scripts_.push_back(text);
      if (done) done->Invoke(S_OK, L"1");
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    const std::wstring text = script;
    auto done = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::retain(handler);
    if (text == page::kOpenPopupScript) {
      later().run([this, done] { open_popup(done); });
      return S_OK;
    }
    later().run([this, text, done] {
      // Without the check's script the mark is undefined: JSON null.
      const std::wstring result = text == page::kResultScript && document_has_check_script_ ? page::kExpectedResult : L"null";
      if (done) done->Invoke(S_OK, result.c_str());
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    const std::wstring text = json;
    later().run([this, text] {
      if (!document_has_check_script_ || !message_) return;
      FakeWebMessage echo(source_, L"echo:" + text);
      message_->Invoke(this, &echo);
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    message_ = ComPtr<ICoreWebView2WebMessageReceivedEventHandler>::retain(handler);
    token->value = 4;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    resource_ = ComPtr<ICoreWebView2WebResourceRequestedEventHandler>::retain(handler);
    token->value = 5;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext) override {
    std::wstring filter = uri;
    if (!filter.empty() && filter.back() == L'*') filter.pop_back();
    filters_.push_back(filter);
    return S_OK;
  }
  // Kept, never raised: ContextMenuRequested comes when "a user selects
  // the right mouse button or presses the context menu key"
  // (ICoreWebView2_11 reference), and the stand-in has no window to take
  // either.
  HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    context_menu_ = ComPtr<ICoreWebView2ContextMenuRequestedEventHandler>::retain(handler);
    token->value = 8;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken token) override {
    if (token.value != 8 || !context_menu_) return E_INVALIDARG;
    context_menu_.reset();
    return S_OK;
  }
  // ICoreWebView2_2 … _11, not taken part in.
  VELMOR_NOT_USED(add_WebResourceResponseReceived(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_WebResourceResponseReceived(EventRegistrationToken))
  VELMOR_NOT_USED(NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest*))
  VELMOR_NOT_USED(add_DOMContentLoaded(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_DOMContentLoaded(EventRegistrationToken))
  VELMOR_NOT_USED(get_CookieManager(IUnknown**))
  VELMOR_NOT_USED(get_Environment(ICoreWebView2Environment**))
  VELMOR_NOT_USED(TrySuspend(IUnknown*))
  VELMOR_NOT_USED(Resume())
  VELMOR_NOT_USED(get_IsSuspended(BOOL*))
  VELMOR_NOT_USED(SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR, std::int32_t))
  VELMOR_NOT_USED(ClearVirtualHostNameToFolderMapping(LPCWSTR))
  VELMOR_NOT_USED(add_FrameCreated(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_FrameCreated(EventRegistrationToken))
  VELMOR_NOT_USED(add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_DownloadStarting(EventRegistrationToken))
  VELMOR_NOT_USED(add_ClientCertificateRequested(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_ClientCertificateRequested(EventRegistrationToken))
  VELMOR_NOT_USED(OpenTaskManagerWindow())
  VELMOR_NOT_USED(PrintToPdf(LPCWSTR, IUnknown*, IUnknown*))
  VELMOR_NOT_USED(add_IsMutedChanged(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_IsMutedChanged(EventRegistrationToken))
  VELMOR_NOT_USED(get_IsMuted(BOOL*))
  VELMOR_NOT_USED(put_IsMuted(BOOL))
  VELMOR_NOT_USED(add_IsDocumentPlayingAudioChanged(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_IsDocumentPlayingAudioChanged(EventRegistrationToken))
  VELMOR_NOT_USED(get_IsDocumentPlayingAudio(BOOL*))
  VELMOR_NOT_USED(add_IsDefaultDownloadDialogOpenChanged(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_IsDefaultDownloadDialogOpenChanged(EventRegistrationToken))
  VELMOR_NOT_USED(get_IsDefaultDownloadDialogOpen(BOOL*))
  VELMOR_NOT_USED(OpenDefaultDownloadDialog())
  VELMOR_NOT_USED(CloseDefaultDownloadDialog())
  VELMOR_NOT_USED(get_DefaultDownloadDialogCornerAlignment(std::int32_t*))
  VELMOR_NOT_USED(put_DefaultDownloadDialogCornerAlignment(std::int32_t))
  VELMOR_NOT_USED(get_DefaultDownloadDialogMargin(POINT*))
  VELMOR_NOT_USED(put_DefaultDownloadDialogMargin(POINT))
  VELMOR_NOT_USED(add_BasicAuthenticationRequested(ICoreWebView2BasicAuthenticationRequestedEventHandler*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_BasicAuthenticationRequested(EventRegistrationToken))
  VELMOR_NOT_USED(CallDevToolsProtocolMethodForSession(LPCWSTR, LPCWSTR, LPCWSTR, IUnknown*))
  void forget_requests() {
    filters_.clear();
    resource_.reset();
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext) override {
    std::wstring filter = uri;
    if (!filter.empty() && filter.back() == L'*') filter.pop_back();
    for (auto kept = filters_.begin(); kept != filters_.end(); ++kept) {
      if (*kept == filter) {
        filters_.erase(kept);
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }

 private:
  void navigate(const std::wstring& uri, bool string_document) {
    // A page with a beforeunload handler asks first, before NavigationStarting,
    // and staying cancels the navigation without further events (see
    // navigate_after_beforeunload). The question is ScriptDialogOpening
    // only while the default dialogs are off ("ScriptDialogOpening",
    // ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled); the
    // stand-in shows no dialog of its own, which counts as leaving.
    if (source_ == page::kLeaveAddress && dialog_ && settings_.default_script_dialogs == FALSE) {
      FakeScriptDialogArgs question(source_, ScriptDialogKind::kBeforeUnload);
      dialog_->Invoke(this, &question);
      if (question.accepted == 0) return;
    }
    const UINT64 id = ++last_id_;
    FakeNavigationStarting starting(uri, false, id);
    if (starting_) starting_->Invoke(this, &starting);
    if (starting.cancel) return complete(id, false, kStatusOperationCanceled);
    int http_status = 0;
    if (!string_document && (http_status = served(uri)) == 0) return complete(id, false, kStatusCannotConnect);
    source_ = string_document ? L"about:blank" : uri;
    document_has_check_script_ = false;
    for (const auto& script : scripts_) document_has_check_script_ |= script == page::kDocumentStartScript;
    // The server's own error answer is shown, not the engine's error page.
    FakeContentLoading loading(id, false);
    if (loading_) loading_->Invoke(this, &loading);
    // get_IsSuccess (ICoreWebView2NavigationCompletedEventArgs reference):
    // FALSE when "the HTTP server responds with 4xx" and "for additional
    // scenarios such as window.stop() run on navigated page". The reference
    // names no web error status for an HTTP error answer: UNKNOWN.
    if (http_status >= 400) return complete(id, false, static_cast<std::int32_t>(WebErrorStatus::kUnknown), http_status);
    if (uri == page::kStoppedAddress) {
      return complete(id, false, static_cast<std::int32_t>(WebErrorStatus::kConnectionAborted), http_status);
    }
    complete(id, true, 0, http_status);
  }
  // The document from a WebResourceRequested handler, for filtered
  // addresses: its HTTP status, or 0 when none was given.
  int served(const std::wstring& uri) {
    for (const auto& filter : filters_) {
      if (uri.rfind(filter, 0) != 0 || !resource_) continue;
      FakeWebResourceRequested args(uri, L"GET", WebResourceContext::kDocument);
      resource_->Invoke(this, &args);
      int status = 0;
      if (!args.response || FAILED(args.response->get_StatusCode(&status))) return 0;
      return status;
    }
    return 0;
  }
  void complete(UINT64 id, bool success, std::int32_t status, int http_status = 0) {
    FakeNavigationCompleted args(id, success, status, http_status);
    if (completed_) completed_->Invoke(this, &args);
  }
  // window.open from a script the host ran: NewWindowRequested, not user
  // initiated. "If a deferral is taken, then scripts are blocked until the
  // deferral is completed"; the view given with put_NewWindow then loads
  // the address, through the filters it was given after put_NewWindow
  // (ICoreWebView2NewWindowRequestedEventArgs reference). The script's
  // result comes once the pop-up is settled.
  void open_popup(const ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>& done) {
    if (!new_window_ || !document_has_check_script_) {
      if (done) done->Invoke(S_OK, L"false");
      return;
    }
    popups_.push_back(std::make_unique<FakeNewWindowRequested>(page::kPopupAddress, false));
    FakeNewWindowRequested* request = popups_.back().get();
    // "add_WebResourceRequested ... [has] to be called after setting
    // NewWindow": the view handed over forgets earlier ones. Only views of
    // the stand-in's own are ever handed to it.
    request->on_new_window = [](ICoreWebView2* view) {
      if (view != nullptr) static_cast<StandInWebView*>(view)->forget_requests();
    };
    new_window_->Invoke(this, request);
    settle_popup(request, done, 0);
  }
  void settle_popup(FakeNewWindowRequested* request, const ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>& done,
                    int waits) {
    // Waits on the message loop for the deferral, a while.
    constexpr int kMostWaits = 10000;
    if (request->deferrals > 0 && request->deferral.completed == 0 && waits < kMostWaits) {
      later().run([this, request, done, waits] { settle_popup(request, done, waits + 1); });
      return;
    }
    if (request->deferral.completed > 0 || request->deferrals == 0) {
      if (request->new_window != nullptr) request->new_window->Navigate(request->uri.c_str());
    }
    if (done) done->Invoke(S_OK, L"true");
  }

  std::wstring source_ = L"about:blank";
  UINT64 last_id_ = 0;
  std::vector<std::wstring> scripts_;
  std::vector<std::wstring> filters_;
  bool document_has_check_script_ = false;
  FakeSettings settings_;
  std::vector<std::unique_ptr<FakeNewWindowRequested>> popups_;
  ComPtr<ICoreWebView2ScriptDialogOpeningEventHandler> dialog_;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> new_window_;
  ComPtr<ICoreWebView2ContextMenuRequestedEventHandler> context_menu_;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> starting_;
  ComPtr<ICoreWebView2ContentLoadingEventHandler> loading_;
  ComPtr<ICoreWebView2NavigationCompletedEventHandler> completed_;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> message_;
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> resource_;
};

class StandInController final : public ControllerStub<ICoreWebView2Controller> {
 public:
  StandInWebView webview;
  bool closed = false;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return closed ? E_UNEXPECTED : S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    if (closed) return E_UNEXPECTED;
    closed = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** value) override {
    webview.AddRef();
    *value = &webview;
    return S_OK;
  }
};

class StandInEnvironment final : public Fake<ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (!IsWindow(parent)) return E_INVALIDARG;
    auto done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(handler);
    // One controller (and view) per call: a pop-up gets a view of its own.
    controllers.push_back(std::make_unique<StandInController>());
    StandInController* controller = controllers.back().get();
    later().run([done, controller] { done->Invoke(S_OK, controller); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR, LPCWSTR,
                                                      ICoreWebView2WebResourceResponse** response) override {
    if (content == nullptr || response == nullptr) return E_POINTER;
    // Handed over with its first reference.
    responses.push_back(std::make_unique<FakeWebResourceResponse>(status_code));
    *response = responses.back().get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* value) override {
    *value = co_task_string(L"stand-in");
    return S_OK;
  }
  VELMOR_NOT_USED(add_NewBrowserVersionAvailable(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_NewBrowserVersionAvailable(EventRegistrationToken))

  std::vector<std::unique_ptr<StandInController>> controllers;
  std::vector<std::unique_ptr<FakeWebResourceResponse>> responses;
};

#undef VELMOR_NOT_USED

}  // namespace
}  // namespace velmor::wine_test

#pragma GCC diagnostic pop

extern "C" __attribute__((dllexport)) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL, int, PCWSTR user_data_folder, IUnknown*,
    shell::webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  using namespace velmor::wine_test;
  static StandInEnvironment environment;
  if (handler == nullptr) return E_POINTER;
  // The profile must be a folder the engine can use.
  const DWORD attributes = user_data_folder != nullptr ? GetFileAttributesW(user_data_folder) : INVALID_FILE_ATTRIBUTES;
  const HRESULT result =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? S_OK : E_INVALIDARG;
  auto done = shell::webview2::ComPtr<shell::webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler);
  later().run([done, result] { done->Invoke(result, SUCCEEDED(result) ? &environment : nullptr); });
  return S_OK;
}
