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

}  // namespace shell::webview2

#pragma GCC diagnostic pop
