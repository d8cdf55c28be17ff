#pragma once
// Our own declarations of the WebView2 interfaces that new-window requests,
// frames' launches and window.close() need beyond webview2_api.h, written
// from Microsoft's public WebView2 reference (no SDK header is used).
//
// What each slot rests on (see README.md, "Slots from the reference
// pages"): ICoreWebView2_15 … _17 are declared only so that _18's two slots
// keep their places: _15 has four (the favicon: add/remove FaviconChanged,
// get_FaviconUri, GetFavicon), _16 three (Print, ShowPrintUI,
// PrintToPdfStream), _17 one (PostSharedBufferToScript). Only _18 and
// NewWindowRequestedEventArgs3 are ever asked for by IID: a runtime that
// does not answer to these IIDs leaves the shell on its safe defaults (no
// frame named: "not home"; every launch already cancelled by the navigation
// handlers).
//
// Also here, for sign-in and failed loads: the client-certificate request
// (ICoreWebView2_5's event; its handler and arguments, all 12 slots) and
// NavigationCompletedEventArgs2's HTTP status. Only the latter is asked for
// by IID; the certificate handler is handed to the runtime as it is and its
// arguments are used as passed.

#include "shell/webview2/webview2_api.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace shell::webview2 {

struct ICoreWebView2LaunchingExternalUriSchemeEventArgs;

struct ICoreWebView2LaunchingExternalUriSchemeEventHandler : IUnknown {
  static constexpr IID iid{0x74f712e0, 0x8165, 0x43a9, {0xa1, 0x3f, 0x0c, 0xce, 0x59, 0x7e, 0x75, 0xdf}};
  using Signature = HRESULT(ICoreWebView2* sender, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args);
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) = 0;
};

// All 6 slots.
struct ICoreWebView2LaunchingExternalUriSchemeEventArgs : IUnknown {
  static constexpr IID iid{0x07d1a6c3, 0x7175, 0x4ba1, {0x93, 0x06, 0xe5, 0x93, 0xca, 0x07, 0xe4, 0x6c}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_InitiatingOrigin(LPWSTR* origin) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* is_user_initiated) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

// The frame that asked for the window: its one slot after Args2's.
struct ICoreWebView2NewWindowRequestedEventArgs3 : ICoreWebView2NewWindowRequestedEventArgs2 {
  static constexpr IID iid{0x842bed3c, 0x6ad6, 0x4dd9, {0xb9, 0x38, 0x28, 0xc9, 0x66, 0x67, 0xad, 0x66}};
  virtual HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** frame) = 0;
};

struct ICoreWebView2_15 : ICoreWebView2_14 {
  static constexpr IID iid{0x517b2d1d, 0x7dae, 0x4a66, {0xa4, 0xf4, 0x10, 0x35, 0x2f, 0xfb, 0x95, 0x18}};
  virtual HRESULT STDMETHODCALLTYPE add_FaviconChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FaviconChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FaviconUri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFavicon(std::int32_t format, IUnknown* handler) = 0;
};

struct ICoreWebView2_16 : ICoreWebView2_15 {
  static constexpr IID iid{0x0eb34dc9, 0x9f91, 0x41e1, {0x86, 0x39, 0x95, 0xcd, 0x59, 0x43, 0x90, 0x6b}};
  virtual HRESULT STDMETHODCALLTYPE Print(IUnknown* settings, IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowPrintUI(std::int32_t dialog_kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE PrintToPdfStream(IUnknown* settings, IUnknown* handler) = 0;
};

struct ICoreWebView2_17 : ICoreWebView2_16 {
  static constexpr IID iid{0x702e75d4, 0xfd44, 0x434d, {0x9d, 0x70, 0x1a, 0x68, 0xa6, 0xb1, 0x19, 0x2a}};
  virtual HRESULT STDMETHODCALLTYPE PostSharedBufferToScript(IUnknown* buffer, std::int32_t access,
                                                             LPCWSTR additional_data) = 0;
};

struct ICoreWebView2_18 : ICoreWebView2_17 {
  static constexpr IID iid{0x7a626017, 0x28be, 0x49b2, {0xb8, 0x65, 0x3b, 0xa2, 0xb3, 0x52, 0x2d, 0x90}};
  virtual HRESULT STDMETHODCALLTYPE add_LaunchingExternalUriScheme(
      ICoreWebView2LaunchingExternalUriSchemeEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_LaunchingExternalUriScheme(EventRegistrationToken token) = 0;
};

// ---- Client certificates (ICoreWebView2_5) ----------------------------------

struct ICoreWebView2ClientCertificateRequestedEventArgs;

struct ICoreWebView2ClientCertificateRequestedEventHandler : IUnknown {
  static constexpr IID iid{0xd7175ba2, 0xbcc3, 0x4645, {0xb0, 0x1c, 0xe2, 0xe1, 0x3c, 0x8c, 0xb4, 0xd1}};
  using Signature = HRESULT(ICoreWebView2* sender, ICoreWebView2ClientCertificateRequestedEventArgs* args);
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2ClientCertificateRequestedEventArgs* args) = 0;
};

// All 12 slots. The certificate lists and the selected certificate are
// never read or set here: declared as IUnknown (same slot, same ABI).
struct ICoreWebView2ClientCertificateRequestedEventArgs : IUnknown {
  static constexpr IID iid{0xbc59db28, 0x9e4c, 0x4fef, {0x9a, 0x5b, 0xca, 0x4f, 0x9c, 0x2e, 0xd6, 0x11}};
  virtual HRESULT STDMETHODCALLTYPE get_Host(LPWSTR* host) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Port(int* port) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsProxy(BOOL* is_proxy) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AllowedCertificateAuthorities(IUnknown** authorities) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MutuallyTrustedCertificates(IUnknown** certificates) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedCertificate(IUnknown** certificate) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_SelectedCertificate(IUnknown* certificate) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

// ---- A navigation's HTTP status ----------------------------------------------

// Its one slot after the base's three.
struct ICoreWebView2NavigationCompletedEventArgs2 : ICoreWebView2NavigationCompletedEventArgs {
  static constexpr IID iid{0xfdf8b738, 0xee1e, 0x4db2, {0xa3, 0x29, 0x8d, 0x7d, 0x7b, 0x74, 0xd7, 0x92}};
  virtual HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* http_status_code) = 0;
};

}  // namespace shell::webview2

#pragma GCC diagnostic pop
