#pragma once
// Stand-in event arguments for what pages ask of WebView2: each records how
// the backend answered.

#include <optional>
#include <string>

#include "tests/wine/fake_engine.h"

// The engine's interfaces have no virtual destructors; these objects are
// never deleted through them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace velmor::wine_test {

#define VELMOR_NOT_USED(signature) \
  HRESULT STDMETHODCALLTYPE signature override { return E_NOTIMPL; }

class FakePermissionArgs final : public Fake<ICoreWebView2PermissionRequestedEventArgs3> {
 public:
  FakePermissionArgs(std::wstring uri_, PermissionKind kind_) : uri(std::move(uri_)), kind(kind_) {}
  std::wstring uri;
  PermissionKind kind;
  PermissionState state = PermissionState::kDefault;
  std::optional<BOOL> saves_in_profile;

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
    *value = co_task_string(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(PermissionKind* value) override {
    *value = kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(PermissionState* value) override {
    *value = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(PermissionState value) override {
    state = value;
    return S_OK;
  }
  FakeDeferral deferral;
  int deferrals = 0;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** value) override {
    ++deferrals;
    deferral.AddRef();
    *value = &deferral;
    return S_OK;
  }
  VELMOR_NOT_USED(get_Handled(BOOL*))
  VELMOR_NOT_USED(put_Handled(BOOL))
  VELMOR_NOT_USED(get_SavesInProfile(BOOL*))
  HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL value) override {
    saves_in_profile = value;
    return S_OK;
  }
};

class FakeDownloadOperation final : public Fake<ICoreWebView2DownloadOperation> {
 public:
  std::wstring uri;
  VELMOR_NOT_USED(add_BytesReceivedChanged(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_BytesReceivedChanged(EventRegistrationToken))
  VELMOR_NOT_USED(add_EstimatedEndTimeChanged(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_EstimatedEndTimeChanged(EventRegistrationToken))
  VELMOR_NOT_USED(add_StateChanged(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_StateChanged(EventRegistrationToken))
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
    *value = co_task_string(uri);
    return S_OK;
  }
  VELMOR_NOT_USED(get_ContentDisposition(LPWSTR*))
  VELMOR_NOT_USED(get_MimeType(LPWSTR*))
  VELMOR_NOT_USED(get_TotalBytesToReceive(INT64*))
  VELMOR_NOT_USED(get_BytesReceived(INT64*))
  VELMOR_NOT_USED(get_EstimatedEndTime(LPWSTR*))
  VELMOR_NOT_USED(get_ResultFilePath(LPWSTR*))
  VELMOR_NOT_USED(get_State(DownloadState*))
  VELMOR_NOT_USED(get_InterruptReason(std::int32_t*))
  VELMOR_NOT_USED(Cancel())
  VELMOR_NOT_USED(Pause())
  VELMOR_NOT_USED(Resume())
  VELMOR_NOT_USED(get_CanResume(BOOL*))
};

class FakeDownloadArgs final : public Fake<ICoreWebView2DownloadStartingEventArgs> {
 public:
  FakeDownloadArgs(std::wstring uri, std::wstring default_path_) : default_path(std::move(default_path_)) {
    operation.uri = std::move(uri);
  }
  FakeDownloadOperation operation;
  std::wstring default_path;
  BOOL cancel = FALSE;
  std::optional<std::wstring> result_path;

  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** value) override {
    operation.AddRef();
    *value = &operation;
    return S_OK;
  }
  VELMOR_NOT_USED(get_Cancel(BOOL*))
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* value) override {
    *value = co_task_string(default_path);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR value) override {
    result_path = value;
    return S_OK;
  }
  VELMOR_NOT_USED(get_Handled(BOOL*))
  VELMOR_NOT_USED(put_Handled(BOOL))
  VELMOR_NOT_USED(GetDeferral(ICoreWebView2Deferral**))
};

class FakeCertificateErrorArgs final : public Fake<ICoreWebView2ServerCertificateErrorDetectedEventArgs> {
 public:
  explicit FakeCertificateErrorArgs(std::wstring uri_) : uri(std::move(uri_)) {}
  std::wstring uri;
  ServerCertificateErrorAction action = ServerCertificateErrorAction::kDefault;

  HRESULT STDMETHODCALLTYPE get_ErrorStatus(WebErrorStatus* value) override {
    *value = WebErrorStatus::kCertificateIsInvalid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_RequestUri(LPWSTR* value) override {
    *value = co_task_string(uri);
    return S_OK;
  }
  VELMOR_NOT_USED(get_ServerCertificate(IUnknown**))
  VELMOR_NOT_USED(get_Action(ServerCertificateErrorAction*))
  HRESULT STDMETHODCALLTYPE put_Action(ServerCertificateErrorAction value) override {
    action = value;
    return S_OK;
  }
  VELMOR_NOT_USED(GetDeferral(ICoreWebView2Deferral**))
};

class FakeBasicAuthenticationArgs final : public Fake<ICoreWebView2BasicAuthenticationRequestedEventArgs> {
 public:
  explicit FakeBasicAuthenticationArgs(std::wstring uri_) : uri(std::move(uri_)) {}
  std::wstring uri;
  BOOL cancel = FALSE;

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
    *value = co_task_string(uri);
    return S_OK;
  }
  VELMOR_NOT_USED(get_Challenge(LPWSTR*))
  // The answer the user gave, if any.
  class Response final : public Fake<ICoreWebView2BasicAuthenticationResponse> {
   public:
    std::wstring user_name;
    std::wstring password;
    VELMOR_NOT_USED(get_UserName(LPWSTR*))
    HRESULT STDMETHODCALLTYPE put_UserName(LPCWSTR value) override {
      user_name = value;
      return S_OK;
    }
    VELMOR_NOT_USED(get_Password(LPWSTR*))
    HRESULT STDMETHODCALLTYPE put_Password(LPCWSTR value) override {
      password = value;
      return S_OK;
    }
  } response;
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2BasicAuthenticationResponse** value) override {
    response.AddRef();
    *value = &response;
    return S_OK;
  }
  VELMOR_NOT_USED(get_Cancel(BOOL*))
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  FakeDeferral deferral;
  int deferrals = 0;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** value) override {
    ++deferrals;
    deferral.AddRef();
    *value = &deferral;
    return S_OK;
  }
};

class FakeClientCertificateArgs final : public Fake<ICoreWebView2ClientCertificateRequestedEventArgs> {
 public:
  FakeClientCertificateArgs(std::wstring host_, int port_, bool is_proxy_)
      : host(std::move(host_)), port(port_), is_proxy(is_proxy_) {}
  std::wstring host;
  int port;
  bool is_proxy;
  BOOL cancel = FALSE;

  HRESULT STDMETHODCALLTYPE get_Host(LPWSTR* value) override {
    *value = co_task_string(host);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Port(int* value) override {
    *value = port;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsProxy(BOOL* value) override {
    *value = is_proxy ? TRUE : FALSE;
    return S_OK;
  }
  VELMOR_NOT_USED(get_AllowedCertificateAuthorities(IUnknown**))
  VELMOR_NOT_USED(get_MutuallyTrustedCertificates(IUnknown**))
  VELMOR_NOT_USED(get_SelectedCertificate(IUnknown**))
  VELMOR_NOT_USED(put_SelectedCertificate(IUnknown*))
  VELMOR_NOT_USED(get_Cancel(BOOL*))
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  VELMOR_NOT_USED(get_Handled(BOOL*))
  VELMOR_NOT_USED(put_Handled(BOOL))
  VELMOR_NOT_USED(GetDeferral(ICoreWebView2Deferral**))
};

class FakeScriptDialogArgs final : public Fake<ICoreWebView2ScriptDialogOpeningEventArgs> {
 public:
  FakeScriptDialogArgs(std::wstring uri_, ScriptDialogKind kind_) : uri(std::move(uri_)), kind(kind_) {}
  std::wstring uri;
  ScriptDialogKind kind;
  int accepted = 0;
  int deferrals = 0;

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
    *value = co_task_string(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Kind(ScriptDialogKind* value) override {
    *value = kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* value) override {
    *value = co_task_string(L"Velmor: your session has expired");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Accept() override {
    ++accepted;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* value) override {
    *value = co_task_string(default_text);
    return S_OK;
  }
  VELMOR_NOT_USED(get_ResultText(LPWSTR*))
  HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR value) override {
    result_text = value != nullptr ? value : L"";
    return S_OK;
  }
  // Refused unless the test gives one, so that nothing is shown.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** value) override {
    ++deferrals;
    *value = deferral;
    if (deferral == nullptr) return E_NOTIMPL;
    deferral->AddRef();
    return S_OK;
  }
  std::wstring default_text;
  std::optional<std::wstring> result_text;
  FakeDeferral* deferral = nullptr;
};

// A top-level navigation to a server whose certificate the engine refuses.
// ServerCertificateErrorDetected (reference) "will raise for all web
// resources", the document's among them; the document's navigation ends
// unsuccessfully with the certificate's status, and the event asks what to
// do with the error. `error` is raised for `url` and answered.
inline void load_with_bad_certificate(FakeWebView& view, const std::wstring& url, FakeCertificateErrorArgs& error) {
  const auto started = view.start({url});
  view.commit(started.id, url, true);
  view.complete(started.id, false, static_cast<std::int32_t>(WebErrorStatus::kCertificateIsInvalid));
  error.uri = url;
  if (view.certificate_error) view.certificate_error->Invoke(&view, &error);
}

// A host Navigate over a page whose beforeunload handler asks whether to
// leave, as the runtime orders it. "Navigation events for WebView2 apps"
// puts NavigationStarting first among a navigation's events, but a
// maintainer's answer in Microsoft's WebView2 feedback tracker: the
// beforeunload handler (and with it ScriptDialogOpening, kind
// BEFOREUNLOAD) runs before NavigationStarting, and "if the user chooses
// to stay on the page, the navigation is cancelled" without any
// NavigationStarting or NavigationCompleted. So: the dialog first
// (answered under its deferral); once the deferral is complete, the
// navigation runs only if the dialog was accepted. Returns whether it ran.
inline bool navigate_after_beforeunload(FakeWebView& view, const FakeScriptDialogArgs& dialog,
                                        const FakeDeferral& deferral, const std::wstring& url) {
  if (deferral.completed == 0 || dialog.accepted == 0) return false;
  view.navigate_through({url});
  return true;
}

}  // namespace velmor::wine_test

#undef VELMOR_NOT_USED
#pragma GCC diagnostic pop
