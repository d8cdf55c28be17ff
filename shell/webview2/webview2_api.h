/*
 * Lets C++ code call the WebView2 runtime, and be called by it, through abstract structs whose
 * virtual methods line up with the runtime's tables. A completion handler receives the
 * environment, the environment makes a controller for a parent window, and the controller hands
 * out the view. To follow an event, code passes a handler to an add_ method, keeps the token for
 * the matching remove_ method and answers through the arguments given to Invoke. Newer members sit
 * in derived structs, reached by QueryInterface with that struct's iid because an older runtime
 * may lack them.
 */
#pragma once
// Our own declarations of the WebView2 COM interfaces the shell uses, written
// from Microsoft's public WebView2 reference. The SDK is not used.
//
// A COM call goes through the vtable slot, not the name, so every interface
// lists ALL of its methods in the published order up to the last one we call;
// methods after that are left out and must not be added without their
// predecessors. README.md lists each interface's IID and slot count.
//
// Declarations only: the helpers that hold and implement these objects are
// in com.h.

#include <windows.h>
#include <objbase.h>

#include <cstdint>

// COM objects are released through IUnknown::Release, never deleted through
// an interface pointer; the interfaces have no virtual destructors by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace shell::webview2 {

// An add_ method writes this and the matching remove_ method takes it back. It is passed by value,
// so its eight bytes are part of the call's ABI. A token belongs to the object and the event that
// issued it and means nothing to another.
struct EventRegistrationToken {
  std::int64_t value;
};

// The fixed 32-bit type matters here and in the enumerations below: where the runtime fills one in
// through a pointer, it writes four bytes. kNext and kPrevious stand for Tab and Shift+Tab, so
// that focus enters the page at its first or its last element.
enum class MoveFocusReason : std::int32_t { kProgrammatic = 0, kNext = 1, kPrevious = 2 };

// COREWEBVIEW2_COLOR: alpha first.
struct Color {
  // Four one-byte fields that travel by value as one 32-bit unit; reordering them would swap
  // channels without a compile error. Opaque RGB(32, 33, 36) is {255, 32, 33, 36}, while the same
  // colour as a COLORREF is 0x00242120, so neither can be copied onto the other bit for bit.
  BYTE a;
  BYTE r;
  BYTE g;
  BYTE b;
};

// ---- Enumerations (values as published) ---------------------------------------

enum class WebErrorStatus : std::int32_t {
  // These numbers come from the runtime, so none can be renumbered. A newer runtime may send one
  // that has no name here; the fixed underlying type still holds it, and a switch over this type
  // therefore needs a default branch.
  kUnknown = 0,
  // Values 1 to 5 concern certificates, but 3 is about the client's certificate and not the
  // server's, so a range test for server certificate errors has to leave it out.
  kCertificateCommonNameIsIncorrect = 1,
  kCertificateExpired = 2,
  kClientCertificateContainsErrors = 3,
  kCertificateRevoked = 4,
  kCertificateIsInvalid = 5,
  kServerUnreachable = 6,
  kTimeout = 7,
  kErrorHttpInvalidServerResponse = 8,
  kConnectionAborted = 9,
  kConnectionReset = 10,
  kDisconnected = 11,
  kCannotConnect = 12,
  kHostNameNotResolved = 13,
  // A navigation that was given up on purpose can end with this status, so a failed navigation is
  // not in itself a fault to show the user.
  kOperationCanceled = 14,
  kRedirectFailed = 15,
  kUnexpectedError = 16,
  // 17 concerns sign-in at the site and 18 sign-in at the proxy. Both mean that usable credentials
  // were missing, which is a different case from kServerUnreachable or kCannotConnect.
  kValidAuthenticationCredentialsRequired = 17,
  kValidProxyAuthenticationRequired = 18,
};

enum class PermissionKind : std::int32_t {
  // The runtime can ask for a permission that has no name in this list, either as this value or as
  // a number above 6. A handler needs an answer for those too, not just for the named kinds.
  kUnknownPermission = 0,
  kMicrophone = 1,
  kCamera = 2,
  kGeolocation = 3,
  kNotifications = 4,
  kOtherSensors = 5,
  kClipboardRead = 6,
};

// kDefault leaves the question to the runtime, which normally asks the user; kAllow and kDeny are
// the host's own answers. Since kDefault is zero, a value-initialised state means "not decided"
// and not "refused".
enum class PermissionState : std::int32_t { kDefault = 0, kAllow = 1, kDeny = 2 };

enum class ProcessFailedKind : std::int32_t {
  // The browser process serves the views of its environment, so after this kind they are dead and
  // have to be created again. After kRenderProcessExited the view object is still there and a
  // reload can bring the page back.
  kBrowserProcessExited = 0,
  kRenderProcessExited = 1,
  // The renderer is still running but does not answer. The runtime can report this again while the
  // hang lasts, so a handler that asks the user something has to cope with a second report during
  // the first.
  kRenderProcessUnresponsive = 2,
  // Frames that ran in a process of their own are gone while the main page lives on. Treating this
  // like kRenderProcessExited would throw away a page that still works.
  kFrameRenderProcessExited = 3,
  kUtilityProcessExited = 4,
  kSandboxHelperProcessExited = 5,
  // The runtime starts its GPU and utility processes again by itself, so these kinds are of use
  // for a log and do not call for rebuilding the view.
  kGpuProcessExited = 6,
  kPpapiPluginProcessExited = 7,
  kPpapiBrokerProcessExited = 8,
  kUnknownProcessExited = 9,
};

// kPrompt is the kind that carries text back, through put_ResultText. For kConfirm and
// kBeforeUnload the answer is whether Accept was called, and kAlert has nothing to decide.
enum class ScriptDialogKind : std::int32_t { kAlert = 0, kConfirm = 1, kPrompt = 2, kBeforeUnload = 3 };

// Used in two directions: given to AddWebResourceRequestedFilter it limits which requests raise
// the event, and get_ResourceContext reports the kind of the request that did. kAll is the
// filter's wildcard.
enum class WebResourceContext : std::int32_t {
  kAll = 0,
  kDocument = 1,
  kStylesheet = 2,
  kImage = 3,
  kMedia = 4,
  kFont = 5,
  kScript = 6,
  kXmlHttpRequest = 7,
  kFetch = 8,
  kTextTrack = 9,
  kEventSource = 10,
  kWebsocket = 11,
  kManifest = 12,
  kSignedExchange = 13,
  kPing = 14,
  kCspViolationReport = 15,
  kOther = 16,
};

// Zero is kAlwaysAllow, so a value-initialised variable of this type must not be passed on before
// it is set. kDefault hands the case back to the runtime, which shows its own warning page for a
// failed document, and kCancel ends the request.
enum class ServerCertificateErrorAction : std::int32_t { kAlwaysAllow = 0, kCancel = 1, kDefault = 2 };

// The four mirror WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN and WM_SYSKEYUP. A shortcut with Alt, such
// as Alt+Left, arrives as kSystemKeyDown, so a test for kKeyDown alone misses it.
enum class KeyEventKind : std::int32_t { kKeyDown = 0, kKeyUp = 1, kSystemKeyDown = 2, kSystemKeyUp = 3 };

// COREWEBVIEW2_PHYSICAL_KEY_STATUS.
struct PhysicalKeyStatus {
  // Six 32-bit fields, 24 bytes in all, filled in place by get_PhysicalKeyStatus. With C++ bool in
  // place of BOOL the struct would be smaller than what the runtime writes, and the call would
  // overrun it.
  UINT32 repeat_count;
  UINT32 scan_code;
  // Tells apart keys that share a virtual key code, such as the Enter of the main block and the
  // one of the number pad, which has this set.
  BOOL is_extended_key;
  BOOL is_menu_key_down;
  // Set on a key-down event when the key was already down before it, which marks auto-repeat. A
  // shortcut that must act once per press ignores such events.
  BOOL was_key_down;
  BOOL is_key_released;
};

// The kind decides which members of an item mean something: get_Children belongs to kSubmenu,
// IsChecked to kCheckBox and kRadio, and a kSeparator has no command to run.
enum class ContextMenuItemKind : std::int32_t { kCommand = 0, kCheckBox = 1, kRadio = 2, kSeparator = 3, kSubmenu = 4 };

// There is no kind for a link. An image inside a link reports kImage with get_HasLinkUri true, so
// menu entries for links depend on that flag and not on this value.
enum class ContextMenuTargetKind : std::int32_t { kPage = 0, kImage = 1, kSelectedText = 2, kAudio = 3, kVideo = 4 };

// kInterrupted need not be the end: get_CanResume tells whether Resume can carry on from there. A
// download stopped by Cancel is reported as kInterrupted as well, and get_InterruptReason tells
// the cases apart.
enum class DownloadState : std::int32_t { kInProgress = 0, kInterrupted = 1, kCompleted = 2 };

// The handlers below take pointers to the view and to argument objects, while the view's add_
// methods take pointers to the handlers. Declaring the names first breaks that circle; a pointer
// needs no more than the name.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2ContentLoadingEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2Deferral;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2DownloadStartingEventArgs;
struct ICoreWebView2ScriptDialogOpeningEventArgs;
struct ICoreWebView2ContextMenuRequestedEventArgs;
struct ICoreWebView2ServerCertificateErrorDetectedEventArgs;
struct ICoreWebView2BasicAuthenticationRequestedEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2AcceleratorKeyPressedEventArgs;

// ---- Handlers we implement (one Invoke each) ---------------------------------

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  // iid and Signature are a static member and an alias, so in this and the other handlers they
  // take no room in the object or its vtable. iid is the identity a handler answers to in
  // QueryInterface, and Signature repeats the type of Invoke, so a change to one of the two needs
  // the same change to the other.
  static constexpr IID iid{0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
  using Signature = HRESULT(HRESULT error_code, ICoreWebView2Environment* environment);
  // error_code has to be looked at first, since there is no usable environment after a failure.
  // The pointer is lent for the call; code that keeps it takes its own reference with AddRef.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error_code, ICoreWebView2Environment* environment) = 0;
};

// Completes CreateCoreWebView2Controller, whose own return value tells just whether the work could
// be started.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  static constexpr IID iid{0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
  using Signature = HRESULT(HRESULT error_code, ICoreWebView2Controller* controller);
  // Runs later, from the message loop of the thread that asked, and not inside the creating call.
  // The parent window can be destroyed in the meantime, so what the handler captured must still be
  // valid when this arrives.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error_code, ICoreWebView2Controller* controller) = 0;
};

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  static constexpr IID iid{0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
  using Signature = HRESULT(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args);
  // Serves both add_NavigationStarting and add_FrameNavigationStarting. The arguments do not say
  // whether the main page or a frame is meant, so code that treats them differently needs a
  // separate handler object for each registration.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2ContentLoadingEventHandler : IUnknown {
  static constexpr IID iid{0x364471e7, 0xf2be, 0x4910, {0xbd, 0xba, 0xd7, 0x20, 0x77, 0xd5, 0x1c, 0x4b}};
  using Signature = HRESULT(ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args);
  // Comes between NavigationStarting and NavigationCompleted of the same navigation, when its
  // content begins to load. A navigation that was cancelled at its start does not get this far.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) = 0;
};

struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
  static constexpr IID iid{0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
  using Signature = HRESULT(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args);
  // Raised for failed navigations as well as successful ones, so arriving here does not show that
  // a page was loaded; get_IsSuccess does.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  static constexpr IID iid{0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
  using Signature = HRESULT(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args);
  // Every message posted by the page ends up in this one call. sender is the view and not the
  // page, so the address of the document that posted is found in the arguments, through
  // get_Source.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  static constexpr IID iid{0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
  using Signature = HRESULT(HRESULT error_code, LPCWSTR result_json);
  // result_json is the script's result written as JSON, so a string comes with its quotes: a
  // script that yields abc gives "abc", six characters with the ending null. A script without a
  // result gives null as text. The buffer belongs to the runtime and has to be copied to outlive
  // the call.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error_code, LPCWSTR result_json) = 0;
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  static constexpr IID iid{0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
  using Signature = HRESULT(HRESULT error_code, LPCWSTR id);
  // id names the script for RemoveScriptToExecuteOnDocumentCreated. Code that may want to remove
  // the script later has to copy it here, as the view has no method that lists the ids.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error_code, LPCWSTR id) = 0;
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  static constexpr IID iid{0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
  using Signature = HRESULT(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args);
  // Without a change to the arguments the runtime opens a plain window of its own. The handler
  // prevents that by setting Handled, with or without supplying a view through put_NewWindow.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
  static constexpr IID iid{0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
  using Signature = HRESULT(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args);
  // The arguments offer a kind to read and nothing to set or defer: the failure has already
  // happened. Repair such as Reload or a new controller goes through the view or the environment.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

struct ICoreWebView2PermissionRequestedEventHandler : IUnknown {
  static constexpr IID iid{0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};
  using Signature = HRESULT(ICoreWebView2* sender, ICoreWebView2PermissionRequestedEventArgs* args);
  // Asked when a page wants a capability that needs consent. If the answer depends on the user,
  // the handler takes a deferral and returns, so that no dialog has to run inside Invoke.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2PermissionRequestedEventArgs* args) = 0;
};

struct ICoreWebView2DownloadStartingEventHandler : IUnknown {
  static constexpr IID iid{0xefedc989, 0xc396, 0x41ca, {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}};
  using Signature = HRESULT(ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args);
  // Registered on ICoreWebView2_4, which is the first view interface with add_DownloadStarting; a
  // runtime without that interface cannot report downloads this way.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args) = 0;
};

struct ICoreWebView2ScriptDialogOpeningEventHandler : IUnknown {
  static constexpr IID iid{0xef381bf9, 0xafa8, 0x4e37, {0x91, 0xc4, 0x8a, 0xc4, 0x85, 0x24, 0xbd, 0xfb}};
  using Signature = HRESULT(ICoreWebView2* sender, ICoreWebView2ScriptDialogOpeningEventArgs* args);
  // Not raised while the runtime's own dialogs are on, so it takes
  // put_AreDefaultScriptDialogsEnabled(FALSE) as well as a registration. The page's script stands
  // still until the dialog is answered.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ScriptDialogOpeningEventArgs* args) = 0;
};

struct ICoreWebView2ContextMenuRequestedEventHandler : IUnknown {
  static constexpr IID iid{0x04d3fe1d, 0xab87, 0x42fb, {0xa8, 0x98, 0xda, 0x24, 0x1d, 0x35, 0xb6, 0x3c}};
  using Signature = HRESULT(ICoreWebView2* sender, ICoreWebView2ContextMenuRequestedEventArgs* args);
  // Runs before any menu is shown, and so can either edit the list of items the runtime would show
  // or set Handled and show a menu of its own. Registered on ICoreWebView2_11.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ContextMenuRequestedEventArgs* args) = 0;
};

struct ICoreWebView2ServerCertificateErrorDetectedEventHandler : IUnknown {
  static constexpr IID iid{0x969b3a26, 0xd85e, 0x4795, {0x81, 0x99, 0xfe, 0xf5, 0x73, 0x44, 0xda, 0x22}};
  using Signature = HRESULT(ICoreWebView2* sender, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args);
  // Registered on ICoreWebView2_14. A handler that returns without put_Action leaves kDefault in
  // force, so errors it does not recognise stay with the runtime.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) = 0;
};

struct ICoreWebView2BasicAuthenticationRequestedEventHandler : IUnknown {
  static constexpr IID iid{0x58b4d6c2, 0x18d4, 0x497e, {0xb3, 0x9b, 0x9a, 0x96, 0x53, 0x3f, 0xa2, 0x78}};
  using Signature = HRESULT(ICoreWebView2* sender, ICoreWebView2BasicAuthenticationRequestedEventArgs* args);
  // Registered on ICoreWebView2_10. The same event covers a challenge from a site and one from a
  // proxy; the arguments have no flag for this, so a handler has to judge by the address and the
  // challenge.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2BasicAuthenticationRequestedEventArgs* args) = 0;
};

struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  static constexpr IID iid{0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
  using Signature = HRESULT(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args);
  // A registration alone brings no calls: the event is raised for requests that match a filter
  // added with AddWebResourceRequestedFilter.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

struct ICoreWebView2AcceleratorKeyPressedEventHandler : IUnknown {
  static constexpr IID iid{0xb29c7e28, 0xfa79, 0x41a8, {0x8e, 0x44, 0x65, 0x81, 0x1c, 0x76, 0xdc, 0xb2}};
  using Signature = HRESULT(ICoreWebView2Controller* sender, ICoreWebView2AcceleratorKeyPressedEventArgs* args);
  // sender is the controller here and not the view, because keys belong to the hosting side. A
  // handler that needs the view gets it with get_CoreWebView2 or keeps it itself.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Controller* sender, ICoreWebView2AcceleratorKeyPressedEventArgs* args) = 0;
};

// Its arguments object has no members we read: typed IUnknown*. IID from the
// reference pages (not in our slot notes).
struct ICoreWebView2WindowCloseRequestedEventHandler : IUnknown {
  static constexpr IID iid{0x5c19e9e0, 0x092f, 0x486b, {0xaf, 0xfa, 0xca, 0x82, 0x31, 0x91, 0x30, 0x39}};
  using Signature = HRESULT(ICoreWebView2* sender, IUnknown* args);
  // Raised when a script in the page calls window.close(). The runtime destroys nothing by itself;
  // closing the host window and the controller is up to the handler.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

// ---- Interfaces the engine implements -----------------------------------------

// All 5 slots.
struct ICoreWebView2Environment : IUnknown {
  // Slot counts in this header leave out the three of IUnknown, which come first in every vtable.
  // Slot 1 is therefore vtable index 3, and slot 5, the last of this interface, is index 7.
  static constexpr IID iid{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
  // The parent window has to exist when this is called, and the thread has to pump messages, or
  // the handler is never reached.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent_window, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // Makes the object that a WebResourceRequested handler passes to put_Response. headers is one
  // string with a line break between headers, and content is read by the runtime after the call,
  // so the stream has to keep its data until then.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason_phrase,
                                                              LPCWSTR headers,
                                                              ICoreWebView2WebResourceResponse** response) = 0;
  // This and the other getters with an LPWSTR* return memory allocated for the caller, who frees
  // it with CoTaskMemFree. When the call fails there is nothing to free.
  virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version_info) = 0;
  // The parameter is a plain IUnknown*, so the compiler accepts a handler of any type. The runtime
  // will call slot 1 of it as Invoke(environment, args), and
  // ICoreWebView2NewBrowserVersionAvailableEventHandler below has that shape.
  virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;
};

// All 23 slots.
struct ICoreWebView2Controller : IUnknown {
  // Slots 1 to 23 are vtable indexes 3 to 25, with get_CoreWebView2 last. The controller ties a
  // view to a window: place, size, visibility, focus and lifetime are set here, and page content
  // on the view.
  static constexpr IID iid{0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* is_visible) = 0;
  // Hiding the parent window does not tell the view that it is hidden; this does, and it lets the
  // runtime save work for a page nobody sees. It has to be set back when the window returns.
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL is_visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
  // The rectangle is in the parent window's client coordinates and is not followed up by the
  // runtime, so a resize of the parent needs another call. For a client area of 800 by 600 filled
  // by the view it is {0, 0, 800, 600}.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom_factor) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom_factor) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0;
  // Changes both values in one step. Two separate calls would let the page be laid out once with
  // the new size and the old zoom.
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom_factor) = 0;
  // Win32 focus on the parent window does not reach the page by itself; the host passes it on with
  // this call, usually from WM_SETFOCUS.
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0;
  // A key pressed inside the web content goes to the runtime's windows and not to the parent's
  // message loop, so the host's accelerator table does not see it. This event is how such keys
  // reach the host.
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                              EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent_window) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent_window) = 0;
  // The runtime does not notice when the parent moves on the screen. Without this call on a move,
  // popups such as the list of a select element can open at the old place.
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Shuts the view down whether or not references remain; releasing the controller is a separate
  // matter. Calls on the controller or its view fail afterwards, so handlers that may still run
  // have to expect errors.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // The returned view carries a reference for the caller to release. Its lifetime follows the
  // controller: holding the view does not keep it working after Close.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** core_webview) = 0;
};

// The controller's 23 slots, then both of its own.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  // Slots 24 and 25. The object is the one already held as ICoreWebView2Controller, asked for this
  // interface by QueryInterface; a mere cast would read past the end of the vtable on a runtime
  // that lacks it.
  static constexpr IID iid{0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
  virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color* color) = 0;
  // The colour is passed by value, alpha first. The runtime takes an alpha of 0 or 255 and rejects
  // what lies between, so a half-transparent background is not possible here.
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color color) = 0;
};

// All 58 slots. Handlers of events we do not subscribe to, and objects we
// never read, are typed IUnknown*: same slot, same ABI.
struct ICoreWebView2 : IUnknown {
  // Order carries the meaning in this struct. If remove_NavigationStarting, slot 6, were left out,
  // a call written as add_ContentLoading would land on slot 6 in the runtime, with arguments of
  // the wrong types and no compile error.
  static constexpr IID iid{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
  // Returns a live object and not a copy: a put_ on it changes this view. Such a change generally
  // applies from the next navigation, so settings are made before the first Navigate.
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  // Success means that the navigation was accepted. Whether the page loads is told later through
  // NavigationCompleted, and a malformed address fails right here.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  // The HTML becomes the document itself, with no address of its own to resolve relative links
  // against. The runtime limits the size of the string, so large pages are better served through
  // WebResourceRequested.
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html_content) = 0;
  // Registrations stay with the view across navigations, so each event needs one add_ call per
  // view and not one per page. The runtime holds a reference to the handler until it is removed or
  // the view goes away.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                                       EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                            EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;
  // Takes the same handler type as add_NavigationStarting but covers frames inside the page. A
  // rule about allowed addresses that is registered for the main page alone does not see what
  // frames load.
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;
  // Affects documents created after the script has been added, not the one now shown, and runs
  // before the page's own scripts. As the adding is asynchronous, a Navigate that depends on the
  // script waits for the handler.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR java_script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
  // Runs once in the current document and is lost with it on the next navigation, unlike
  // AddScriptToExecuteOnDocumentCreated. The outcome comes to the handler later, on the same
  // thread.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR java_script,
                                                  ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  // image_stream is written while the capture runs, so it has to stay open until the handler is
  // called; reading it straight after this call returns finds it incomplete.
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(std::int32_t image_format, IStream* image_stream,
                                                   IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  // The text has to be valid JSON, and the page receives the parsed value. {"n":1} arrives as an
  // object with n equal to 1; through PostWebMessageAsString the same text arrives as a string of
  // seven characters.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR web_message_as_json) = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR web_message_as_string) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
  // parameters_as_json is a JSON object even when the method takes nothing, so a call without
  // parameters passes {} and not an empty text.
  virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR method_name, LPCWSTR parameters_as_json, IUnknown* handler) = 0;
  // This is the id of the runtime's browser process and not of the host. BrowserProcessExited
  // reports the same number, by which a host can tell which process has ended.
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* can_go_back) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* can_go_forward) = 0;
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR event_name, IUnknown** receiver) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  // Without a handler here, window.open and links with a new target lead to windows that the
  // runtime makes and the host does not control.
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
  // The object is a VARIANT*; never called, so typed by its pointer only.
  virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, void* object) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
  // Pages can put an element in full screen, but within the view's bounds only. The host makes its
  // window fill the monitor when get_ContainsFullScreenElement says so. The handler to pass is
  // ICoreWebView2ContainsFullScreenElementChangedEventHandler below, as the IUnknown* parameter
  // checks nothing.
  virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
  // uri is a pattern in which * matches any run of characters and ? a single one. Filters add up,
  // and a request that matches none of them goes to the network without the event.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;
  // Undoes one earlier filter, so both arguments have to be the same as those it was added with.
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) = 0;
};

// The newer views, each adding its own slots after its predecessor's.
struct ICoreWebView2_2 : ICoreWebView2 {
  // Slots 59 to 65. This and the interfaces after it form one line of inheritance, so a pointer to
  // a later one is also valid as each earlier one. Each is asked for by its own iid, and a refusal
  // means that the runtime is older than the interface.
  static constexpr IID iid{0x9e8f0cf8, 0xe670, 0x4b5e, {0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c}};
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CookieManager(IUnknown** cookie_manager) = 0;
  // Leads back from a view to the environment that made it, so that code holding just a view can
  // build a response with CreateWebResourceResponse. The reference returned is the caller's to
  // release.
  virtual HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) = 0;
};

struct ICoreWebView2_3 : ICoreWebView2_2 {
  // Slots 66 to 70. A view must be hidden with put_IsVisible(FALSE) before TrySuspend can succeed,
  // and making it visible again resumes it.
  static constexpr IID iid{0xa0d6df20, 0x3b92, 0x416d, {0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57}};
  virtual HRESULT STDMETHODCALLTYPE TrySuspend(IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* is_suspended) = 0;
  // Lets pages load files of a folder under a made-up host name, which gives them a normal web
  // origin instead of a file address. access_kind, an enumeration passed as its 32-bit value,
  // governs what other origins may read from it.
  virtual HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR host_name, LPCWSTR folder_path, std::int32_t access_kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR host_name) = 0;
};

struct ICoreWebView2_4 : ICoreWebView2_3 {
  // Slots 71 to 74. The two for frames are not used with a typed handler, but they have to stand
  // before add_DownloadStarting for that one to be slot 73.
  static constexpr IID iid{0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
  virtual HRESULT STDMETHODCALLTYPE add_FrameCreated(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) = 0;
};

struct ICoreWebView2_5 : ICoreWebView2_4 {
  // Slots 75 and 76. add_ClientCertificateRequested takes IUnknown*; the object to pass is an
  // ICoreWebView2ClientCertificateRequestedEventHandler, declared further down, which converts to
  // it without a cast.
  static constexpr IID iid{0xbedb11b8, 0xd63c, 0x11eb, {0xb8, 0xbc, 0x02, 0x42, 0xac, 0x13, 0x00, 0x03}};
  virtual HRESULT STDMETHODCALLTYPE add_ClientCertificateRequested(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ClientCertificateRequested(EventRegistrationToken token) = 0;
};

struct ICoreWebView2_6 : ICoreWebView2_5 {
  // Slot 77, a single method. Leaving this struct out would move every later view interface up by
  // one slot.
  static constexpr IID iid{0x499aadac, 0xd92c, 0x4589, {0x8a, 0x75, 0x11, 0x1b, 0xfc, 0x16, 0x77, 0x95}};
  virtual HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() = 0;
};

struct ICoreWebView2_7 : ICoreWebView2_6 {
  // Slot 78. The result goes to a path and the success to the handler, so the file is not complete
  // when the call returns.
  static constexpr IID iid{0x79c24d83, 0x09a3, 0x45ae, {0x94, 0x18, 0x48, 0x7f, 0x32, 0xa5, 0x87, 0x40}};
  virtual HRESULT STDMETHODCALLTYPE PrintToPdf(LPCWSTR result_file_path, IUnknown* print_settings, IUnknown* handler) = 0;
};

struct ICoreWebView2_8 : ICoreWebView2_7 {
  // Slots 79 to 85. Muted and playing are separate facts: a muted page can still report that its
  // document is playing audio.
  static constexpr IID iid{0xe9632730, 0x6e1e, 0x43ab, {0xb7, 0xb8, 0x7b, 0x2c, 0x9e, 0x62, 0xe0, 0x94}};
  virtual HRESULT STDMETHODCALLTYPE add_IsMutedChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_IsMutedChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsMuted(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsMuted(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_IsDocumentPlayingAudioChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_IsDocumentPlayingAudioChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL* value) = 0;
};

struct ICoreWebView2_9 : ICoreWebView2_8 {
  // Slots 86 to 94. The margin is a POINT passed by value, two 32-bit numbers in eight bytes; a
  // pointer in its place would compile and be read as coordinates.
  static constexpr IID iid{0x4d7b2eab, 0x9fdc, 0x468d, {0xb9, 0x98, 0xa9, 0x26, 0x0b, 0x5e, 0xd6, 0x51}};
  virtual HRESULT STDMETHODCALLTYPE add_IsDefaultDownloadDialogOpenChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_IsDefaultDownloadDialogOpenChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsDefaultDownloadDialogOpen(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() = 0;
  virtual HRESULT STDMETHODCALLTYPE CloseDefaultDownloadDialog() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogCornerAlignment(std::int32_t* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogCornerAlignment(std::int32_t value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogMargin(POINT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogMargin(POINT value) = 0;
};

struct ICoreWebView2_10 : ICoreWebView2_9 {
  // Slots 95 and 96, the first point in the line of interfaces where a host can answer sign-in
  // challenges itself.
  static constexpr IID iid{0xb1690564, 0x6f5a, 0x4983, {0x8e, 0x48, 0x31, 0xd1, 0x14, 0x3f, 0xec, 0xdb}};
  virtual HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(ICoreWebView2BasicAuthenticationRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_BasicAuthenticationRequested(EventRegistrationToken token) = 0;
};

struct ICoreWebView2_11 : ICoreWebView2_10 {
  // Slots 97 to 99. The session call comes first in the vtable, although the context menu event is
  // what has a typed handler here.
  static constexpr IID iid{0x0be78e56, 0xc193, 0x4051, {0xb9, 0x43, 0x23, 0xb4, 0x60, 0xc0, 0x8b, 0xdb}};
  virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethodForSession(LPCWSTR session_id, LPCWSTR method_name, LPCWSTR parameters_as_json, IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken token) = 0;
};

struct ICoreWebView2_12 : ICoreWebView2_11 {
  // Slots 100 to 102. The text is the one that the runtime shows at the bottom of the page, such
  // as a link's address while the pointer is over it.
  static constexpr IID iid{0x35d69927, 0xbcfa, 0x4566, {0x93, 0x49, 0x6b, 0x3e, 0x0d, 0x15, 0x4c, 0xac}};
  virtual HRESULT STDMETHODCALLTYPE add_StatusBarTextChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_StatusBarTextChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StatusBarText(LPWSTR* value) = 0;
};

struct ICoreWebView2_13 : ICoreWebView2_12 {
  // Slot 103. The profile is typed as IUnknown, so code that wants to use it would first have to
  // declare its interface and ask for it.
  static constexpr IID iid{0xf75f09a8, 0x667e, 0x4983, {0x88, 0xd6, 0xc8, 0x77, 0x3f, 0x31, 0x5e, 0x84}};
  virtual HRESULT STDMETHODCALLTYPE get_Profile(IUnknown** value) = 0;
};

struct ICoreWebView2_14 : ICoreWebView2_13 {
  // Slots 104 to 106, which brings the line to 106: 58 in the base and 48 in the interfaces from
  // _2 to here.
  static constexpr IID iid{0x6daa4f10, 0x4a90, 0x4753, {0x88, 0x98, 0x77, 0xc5, 0xdf, 0x53, 0x41, 0x65}};
  virtual HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(ICoreWebView2ServerCertificateErrorDetectedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ServerCertificateErrorDetected(EventRegistrationToken token) = 0;
  // The runtime remembers kAlwaysAllow for a host and its certificate, and then no longer raises
  // the event for that pair. This call forgets those decisions, so that the question comes up
  // again.
  virtual HRESULT STDMETHODCALLTYPE ClearServerCertificateErrorActions(IUnknown* handler) = 0;
};

// All 18 slots, then the newer settings interfaces.
struct ICoreWebView2Settings : IUnknown {
  static constexpr IID iid{0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) = 0;
  // With this off, messages from the page do not raise WebMessageReceived, and a registered
  // handler simply stays silent.
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0;
  // Off is the condition for ScriptDialogOpening. With the dialogs off and no handler registered,
  // alert, confirm and prompt show nothing to the user.
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) = 0;
  // Off suppresses the context menu altogether, and with it the ContextMenuRequested event. A host
  // with its own menu therefore leaves this on and sets Handled.
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) = 0;
  // Governs zooming by the user with Ctrl and the wheel or keys. put_ZoomFactor on the controller
  // works either way.
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) = 0;
};

struct ICoreWebView2Settings2 : ICoreWebView2Settings {
  // Slots 19 and 20. The settings interfaces form a line like the view's: a value from a newer one
  // is set through QueryInterface on the same settings object, and has to be skipped where the
  // runtime refuses it.
  static constexpr IID iid{0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}};
  virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* user_agent) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR user_agent) = 0;
};

struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
  // Slots 21 and 22. Off disables browser shortcuts such as reload and find, while editing keys
  // such as copy and paste go on working.
  static constexpr IID iid{0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
  virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) = 0;
};

struct ICoreWebView2Settings4 : ICoreWebView2Settings3 {
  // Slots 23 to 26. The two pairs are independent: turning off the saving of passwords leaves the
  // filling in of names and addresses as it was.
  static constexpr IID iid{0xcb56846c, 0x4168, 0x4d53, {0xb0, 0x4f, 0x03, 0xb6, 0xd6, 0x79, 0x6f, 0xf2}};
  virtual HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) = 0;
};

struct ICoreWebView2Settings5 : ICoreWebView2Settings4 {
  // Slots 27 and 28. Pinch zoom scales the picture without a new layout and is separate from the
  // zoom that IsZoomControlEnabled governs.
  static constexpr IID iid{0x183e7052, 0x1d03, 0x43a0, {0xab, 0x99, 0x98, 0xe0, 0x43, 0xb6, 0x6b, 0x39}};
  virtual HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) = 0;
};

struct ICoreWebView2Settings6 : ICoreWebView2Settings5 {
  // Slots 29 and 30. On a touch screen a swipe can go back or forward in the history; a shell with
  // its own navigation turns that off here.
  static constexpr IID iid{0x11cb3acd, 0x9bc8, 0x43b8, {0x83, 0xbf, 0xf4, 0x07, 0x53, 0x71, 0x4f, 0x87}};
  virtual HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL value) = 0;
};

// All 7 slots. The request headers are never read: typed IUnknown*.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  static constexpr IID iid{0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
  // The address is the one about to be loaded. After a server redirect the event comes again with
  // the new address, so a check made on the first address alone would not cover where the
  // navigation ends.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* is_user_initiated) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* is_redirected) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(IUnknown** request_headers) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  // There is no GetDeferral in this interface, so the decision has to be made before Invoke
  // returns; setting Cancel later has no effect.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  // Ties the events of one navigation together. Redirects keep the number and a new navigation
  // gets another, so a late completion of an abandoned page can be told from that of the current
  // one.
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigation_id) = 0;
};

// All 2 slots.
struct ICoreWebView2ContentLoadingEventArgs : IUnknown {
  static constexpr IID iid{0x0c8a1275, 0x9b6b, 0x4901, {0x87, 0xad, 0x70, 0xdf, 0x25, 0xba, 0xfa, 0x6e}};
  // True when what loads is the runtime's own error page in place of the page asked for.
  virtual HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* is_error_page) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigation_id) = 0;
};

// All 3 slots.
struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
  static constexpr IID iid{0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}};
  virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* is_success) = 0;
  // Takes a plain 32-bit pointer; the number is one of WebErrorStatus and is converted by the
  // caller. It says something when get_IsSuccess gives FALSE.
  virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(std::int32_t* web_error_status) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigation_id) = 0;
};

// All 3 slots.
struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  static constexpr IID iid{0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
  // The address of the document that posted the message, taken when it was sent. It is what a
  // handler checks before it acts on the content, since the view may have navigated since.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* web_message_as_json) = 0;
  // Fails when the page posted something other than a string, so its HRESULT is part of the
  // answer. get_WebMessageAsJson works for both: the string go comes from it as "go" with the
  // quotes, and from here without.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* web_message_as_string) = 0;
};

// ---- Event arguments and the objects they hand out (all slots) ---------------

struct ICoreWebView2Deferral : IUnknown {
  static constexpr IID iid{0xc10e7f7b, 0xb585, 0x46f0, {0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0}};
  // Ends the wait that GetDeferral began. Results are set on the arguments before this call, and
  // the arguments have to be held with a reference until then. A deferral that is never completed
  // leaves the page waiting.
  virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

struct ICoreWebView2WindowFeatures : IUnknown {
  static constexpr IID iid{0x5eaf559f, 0xb46e, 0x4397, {0x88, 0x60, 0xe4, 0x22, 0xf2, 0x87, 0xff, 0x1e}};
  // Left and Top mean something just when this is true, and Height and Width when get_HasSize is;
  // otherwise the page did not ask for a place or size.
  virtual HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Left(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Top(UINT32* value) = 0;
  // Height comes before Width in the vtable. Swapping the two into the usual order would exchange
  // the values without an error.
  virtual HRESULT STDMETHODCALLTYPE get_Height(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Width(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayMenuBar(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayStatus(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayToolbar(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayScrollBars(BOOL* value) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  static constexpr IID iid{0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  // put_ comes before get_ here and for Handled, the reverse of most pairs in this header, and the
  // order has to stay. The view given must belong to the same environment and must not have been
  // navigated; the runtime loads the address into it.
  virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* new_window) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** new_window) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* is_user_initiated) = 0;
  // A new view is created asynchronously, so a handler that wants to supply one takes a deferral,
  // creates it, calls put_NewWindow and put_Handled, and then completes.
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** features) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs2 : ICoreWebView2NewWindowRequestedEventArgs {
  // Slot 9. The name is the target given to window.open or a link, by which a page reuses a window
  // it has opened before.
  static constexpr IID iid{0xbbc7baed, 0x74c6, 0x4c92, {0xb6, 0x3a, 0x7f, 0x5a, 0xea, 0xe0, 0x3d, 0xe3}};
  virtual HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) = 0;
};

struct ICoreWebView2FrameInfo : IUnknown {
  // A snapshot of a frame's name and address. The name comes from the markup and can be empty or
  // repeated, so it does not identify a frame.
  static constexpr IID iid{0xda86b8a1, 0xbdf3, 0x4f11, {0x99, 0x55, 0x52, 0x8c, 0xef, 0xa5, 0x97, 0x27}};
  virtual HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  // The base tells the kind and no more; the reason and the exit code need Args2 on the same
  // object.
  static constexpr IID iid{0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) = 0;
};

struct ICoreWebView2ProcessFailedEventArgs2 : ICoreWebView2ProcessFailedEventArgs {
  // Slots 2 to 5. A handler that only has the base still knows the kind, so a refused
  // QueryInterface costs it detail for the log and not the ability to react.
  static constexpr IID iid{0x4dab9422, 0x46fa, 0x4c3e, {0xa5, 0xd2, 0x41, 0xd2, 0x07, 0x1d, 0x36, 0x80}};
  virtual HRESULT STDMETHODCALLTYPE get_Reason(std::int32_t* reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ExitCode(int* exit_code) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* description) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FrameInfosForFailedProcess(IUnknown** frames) = 0;
};

struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
  static constexpr IID iid{0x973ae2ef, 0xff18, 0x4894, {0x8f, 0xb2, 0x3c, 0x75, 0x8f, 0x04, 0x68, 0x10}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PermissionKind(PermissionKind* kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* is_user_initiated) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_State(PermissionState* state) = 0;
  // The last state set before Invoke returns, or before the deferral completes, is the one that
  // counts.
  virtual HRESULT STDMETHODCALLTYPE put_State(PermissionState state) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

struct ICoreWebView2PermissionRequestedEventArgs2 : ICoreWebView2PermissionRequestedEventArgs {
  // Slots 7 and 8. Handled concerns whether further handlers of the event, such as one on a frame,
  // are asked too; the answer itself is still the state.
  static constexpr IID iid{0x74d7127f, 0x9de6, 0x4200, {0x87, 0x34, 0x42, 0xd6, 0xfb, 0x4f, 0xf7, 0x41}};
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

struct ICoreWebView2PermissionRequestedEventArgs3 : ICoreWebView2PermissionRequestedEventArgs2 {
  // Slots 9 and 10. By default the runtime stores the answer in the profile and does not ask again
  // for that site; with FALSE the event comes again for the next request.
  static constexpr IID iid{0xe61670bc, 0x3dce, 0x4177, {0x86, 0xd2, 0xc6, 0x29, 0xae, 0x3c, 0xb6, 0xac}};
  virtual HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL value) = 0;
};

struct ICoreWebView2DownloadOperation : IUnknown {
  // 19 slots, of which the first six are event pairs with untyped handlers. The object outlives
  // the starting event, so progress and state can be followed by keeping a reference to it.
  static constexpr IID iid{0x3d6b6cf2, 0xafe1, 0x44c7, {0xa9, 0x95, 0xc6, 0x51, 0x17, 0x71, 0x43, 0x36}};
  virtual HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_EstimatedEndTimeChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_EstimatedEndTimeChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_StateChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* content_disposition) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* mime_type) = 0;
  // Comes from the size the server announced and is -1 when there was none, so a percentage can be
  // worked out just for values above zero.
  virtual HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* total) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* received) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EstimatedEndTime(LPWSTR* end_time) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_State(DownloadState* state) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_InterruptReason(std::int32_t* reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanResume(BOOL* can_resume) = 0;
};

struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
  static constexpr IID iid{0xe99bbe21, 0x43e9, 0x4544, {0xa7, 0x32, 0x28, 0x27, 0x64, 0xea, 0xfa, 0x60}};
  virtual HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  // Cancel stops the download, while Handled lets it run and merely hides the runtime's own
  // download dialog.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0;
  // The path is absolute and includes the file name. It is settled when the event ends, so a
  // handler that asks the user where to save holds a deferral while it does.
  virtual HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

struct ICoreWebView2ScriptDialogOpeningEventArgs : IUnknown {
  static constexpr IID iid{0x7390bb70, 0xabe0, 0x4843, {0x95, 0x29, 0xf1, 0x43, 0xb3, 0x1b, 0x03, 0xd6}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Kind(ScriptDialogKind* kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) = 0;
  // Has no counterpart for refusal: returning, or completing the deferral, without this call
  // counts as Cancel.
  virtual HRESULT STDMETHODCALLTYPE Accept() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* default_text) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* result_text) = 0;
  // Used for kPrompt and read by the runtime when Accept has been called; without Accept the
  // script gets null whatever was set.
  virtual HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR result_text) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

// Named ahead of its definition because a collection holds items and an item, through
// get_Children, holds a collection.
struct ICoreWebView2ContextMenuItem;

struct ICoreWebView2ContextMenuItemCollection : IUnknown {
  // A live list: removing or inserting changes the menu to be shown. Removing index 2 moves the
  // old index 3 to 2, so a loop that removes entries runs from get_Count() - 1 down to 0.
  static constexpr IID iid{0xf562a2f5, 0xc415, 0x45cf, {0xb9, 0x09, 0xd4, 0xb7, 0xc1, 0xe2, 0x76, 0xd3}};
  virtual HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** item) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) = 0;
  virtual HRESULT STDMETHODCALLTYPE InsertValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem* item) = 0;
};

struct ICoreWebView2ContextMenuItem : IUnknown {
  static constexpr IID iid{0x7aed49e3, 0xa93f, 0x497a, {0x81, 0x1c, 0x74, 0x9c, 0x6b, 0x6b, 0x6c, 0x65}};
  // The name is fixed and not translated, so it is what code compares; get_Label is the text for
  // the user, in the runtime's language.
  virtual HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Label(LPWSTR* label) = 0;
  // The number to give to put_SelectedCommandId. It is valid for this one menu request and is not
  // to be stored for a later one.
  virtual HRESULT STDMETHODCALLTYPE get_CommandId(INT32* command_id) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShortcutKeyDescription(LPWSTR* description) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Icon(IStream** icon) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Kind(ContextMenuItemKind* kind) = 0;
  // As with IsChecked below, put_ stands before get_ in the vtable, and the pair has to stay in
  // that order.
  virtual HRESULT STDMETHODCALLTYPE put_IsEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsChecked(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsChecked(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Children(ICoreWebView2ContextMenuItemCollection** children) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_CustomItemSelected(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_CustomItemSelected(EventRegistrationToken token) = 0;
};

struct ICoreWebView2ContextMenuTarget : IUnknown {
  static constexpr IID iid{0xb8611d99, 0xeed6, 0x4f3f, {0x90, 0x2c, 0xa1, 0x98, 0x50, 0x2a, 0xd4, 0x72}};
  virtual HRESULT STDMETHODCALLTYPE get_Kind(ContextMenuTargetKind* kind) = 0;
  // True for text fields, where cut and paste make sense; the kind alone does not tell, as a field
  // without a selection still reports kPage.
  virtual HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsRequestedForMainFrame(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PageUri(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FrameUri(LPWSTR* value) = 0;
  // The Has members say whether the getter after each has something to give: get_HasLinkUri for
  // get_LinkUri, and likewise for link text, source and selection.
  virtual HRESULT STDMETHODCALLTYPE get_HasLinkUri(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LinkUri(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasLinkText(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LinkText(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasSourceUri(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SourceUri(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasSelection(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectionText(LPWSTR* value) = 0;
};

struct ICoreWebView2ContextMenuRequestedEventArgs : IUnknown {
  static constexpr IID iid{0xa1d309ee, 0xc03f, 0x11eb, {0x85, 0x29, 0x02, 0x42, 0xac, 0x13, 0x00, 0x03}};
  virtual HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** items) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** target) = 0;
  // A point relative to the view's upper left corner, so it has to be converted to screen
  // coordinates before TrackPopupMenu can use it.
  virtual HRESULT STDMETHODCALLTYPE get_Location(POINT* location) = 0;
  // Tells the runtime which of its commands the user picked in a menu the host has drawn; -1
  // stands for none. Again put_ comes before get_.
  virtual HRESULT STDMETHODCALLTYPE put_SelectedCommandId(INT32 command_id) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedCommandId(INT32* command_id) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

struct ICoreWebView2ServerCertificateErrorDetectedEventArgs : IUnknown {
  static constexpr IID iid{0x012193ed, 0x7c13, 0x48ff, {0x96, 0x9d, 0xa8, 0x4c, 0x1f, 0x43, 0x2a, 0x14}};
  // One of the certificate values of WebErrorStatus, saying why the check failed.
  virtual HRESULT STDMETHODCALLTYPE get_ErrorStatus(WebErrorStatus* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RequestUri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ServerCertificate(IUnknown** certificate) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Action(ServerCertificateErrorAction* action) = 0;
  // Set before Invoke returns or before the deferral completes. kAlwaysAllow covers later requests
  // to the same host with the same certificate too, until ClearServerCertificateErrorActions.
  virtual HRESULT STDMETHODCALLTYPE put_Action(ServerCertificateErrorAction action) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

struct ICoreWebView2BasicAuthenticationResponse : IUnknown {
  // Obtained from the arguments and filled in place; there is no put_Response to hand it back
  // with. The strings are given as null-terminated text.
  static constexpr IID iid{0x07023f7d, 0x2d77, 0x4d67, {0x90, 0x40, 0x6e, 0x7d, 0x42, 0x8c, 0x6a, 0x40}};
  virtual HRESULT STDMETHODCALLTYPE get_UserName(LPWSTR* user_name) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserName(LPCWSTR user_name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Password(LPWSTR* password) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Password(LPCWSTR password) = 0;
};

struct ICoreWebView2BasicAuthenticationRequestedEventArgs : IUnknown {
  static constexpr IID iid{0xef05516f, 0xd897, 0x4f9e, {0xb6, 0x72, 0xd8, 0xe2, 0x30, 0x7a, 0x3f, 0xb0}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Challenge(LPWSTR* challenge) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2BasicAuthenticationResponse** response) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  // Cancel ends the request without credentials. With neither Cancel nor a user name and password
  // set, the runtime falls back to its own sign-in dialog.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

struct ICoreWebView2HttpRequestHeaders : IUnknown {
  static constexpr IID iid{0xe86cac0e, 0x5523, 0x465c, {0xb5, 0x36, 0x8f, 0xb9, 0xfc, 0x8c, 0x8c, 0x60}};
  // Fails when the header is absent, so Contains or the HRESULT has to be looked at before value
  // is used.
  virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name, IUnknown** iterator) = 0;
  virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIterator(IUnknown** iterator) = 0;
};

struct ICoreWebView2WebResourceRequest : IUnknown {
  static constexpr IID iid{0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;
  // Null when the request has no body, as for a usual GET, so the pointer is checked even after
  // success.
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;
};

// IID and slots from the reference pages (not in our slot notes).
struct ICoreWebView2WebResourceResponse : IUnknown {
  static constexpr IID iid{0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Headers(IUnknown** headers) = 0;
  // The status code here is a plain int passed by pointer, as in CreateWebResourceResponse, and
  // carries the HTTP number such as 200 or 404.
  virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* status_code) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int status_code) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason_phrase) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason_phrase) = 0;
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  static constexpr IID iid{0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;
  // Supplying a response keeps the request off the network. When nothing is put, the request goes
  // on as if there were no handler.
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(WebResourceContext* context) = 0;
};

struct ICoreWebView2AcceleratorKeyPressedEventArgs : IUnknown {
  static constexpr IID iid{0x9f760f8a, 0xfb79, 0x42be, {0x99, 0x90, 0x7b, 0x56, 0x90, 0x0f, 0xa9, 0xc7}};
  virtual HRESULT STDMETHODCALLTYPE get_KeyEventKind(KeyEventKind* kind) = 0;
  // A virtual key code such as VK_F5, without the state of Ctrl, Shift or Alt; a handler reads
  // those separately, for example with GetKeyState.
  virtual HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* virtual_key) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lparam) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(PhysicalKeyStatus* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  // Keeps the key from the web content and from the browser's own shortcuts. There is no deferral
  // here and the runtime waits for Invoke, so long work is posted to the message loop instead.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};


// ---- From the reference pages and the later ABI notes --------------------------
//
// ICoreWebView2_15 … _17 are declared only so that _18's two slots keep their
// places: _15 has four (the favicon), _16 three (printing), _17 one (shared
// buffers). Only _18, NewWindowRequestedEventArgs3 and
// NavigationCompletedEventArgs2 are ever asked for by IID: a runtime that does
// not answer to these leaves the shell on its safe defaults (no frame named:
// "not home"; every launch already cancelled by the navigation handlers; no
// HTTP status). The client-certificate handler is handed to the runtime as it
// is and its arguments are used as passed.

struct ICoreWebView2LaunchingExternalUriSchemeEventArgs;

// Registered on ICoreWebView2_18 and raised before an address such as mailto: is handed to another
// program.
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
  // Cancel prevents the launch and the runtime's own question to the user. Left at FALSE, the
  // runtime carries on as it would without a handler.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

// The frame that asked for the window: its one slot after Args2's.
struct ICoreWebView2NewWindowRequestedEventArgs3 : ICoreWebView2NewWindowRequestedEventArgs2 {
  // Slot 10: eight in the base, the name in Args2, then this. It is a separate request by iid, so
  // code that decides by frame needs a path for when it is refused.
  static constexpr IID iid{0x842bed3c, 0x6ad6, 0x4dd9, {0xb9, 0x38, 0x28, 0xc9, 0x66, 0x67, 0xad, 0x66}};
  virtual HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** frame) = 0;
};

struct ICoreWebView2_15 : ICoreWebView2_14 {
  // Slots 107 to 110. The favicon's format in GetFavicon is an enumeration, passed as the 32-bit
  // value it has in the ABI.
  static constexpr IID iid{0x517b2d1d, 0x7dae, 0x4a66, {0xa4, 0xf4, 0x10, 0x35, 0x2f, 0xfb, 0x95, 0x18}};
  virtual HRESULT STDMETHODCALLTYPE add_FaviconChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FaviconChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FaviconUri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFavicon(std::int32_t format, IUnknown* handler) = 0;
};

struct ICoreWebView2_16 : ICoreWebView2_15 {
  // Slots 111 to 113.
  static constexpr IID iid{0x0eb34dc9, 0x9f91, 0x41e1, {0x86, 0x39, 0x95, 0xcd, 0x59, 0x43, 0x90, 0x6b}};
  virtual HRESULT STDMETHODCALLTYPE Print(IUnknown* settings, IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowPrintUI(std::int32_t dialog_kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE PrintToPdfStream(IUnknown* settings, IUnknown* handler) = 0;
};

struct ICoreWebView2_17 : ICoreWebView2_16 {
  // Slot 114, the last before the two that are used.
  static constexpr IID iid{0x702e75d4, 0xfd44, 0x434d, {0x9d, 0x70, 0x1a, 0x68, 0xa6, 0xb1, 0x19, 0x2a}};
  virtual HRESULT STDMETHODCALLTYPE PostSharedBufferToScript(IUnknown* buffer, std::int32_t access,
                                                             LPCWSTR additional_data) = 0;
};

struct ICoreWebView2_18 : ICoreWebView2_17 {
  // Slots 115 and 116: 106 up to _14, then four, three and one. A method missing anywhere in that
  // line would send add_LaunchingExternalUriScheme to the wrong slot.
  static constexpr IID iid{0x7a626017, 0x28be, 0x49b2, {0xb8, 0x65, 0x3b, 0xa2, 0xb3, 0x52, 0x2d, 0x90}};
  virtual HRESULT STDMETHODCALLTYPE add_LaunchingExternalUriScheme(
      ICoreWebView2LaunchingExternalUriSchemeEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_LaunchingExternalUriScheme(EventRegistrationToken token) = 0;
};

// ---- Client certificates (ICoreWebView2_5) ----------------------------------

struct ICoreWebView2ClientCertificateRequestedEventArgs;

struct ICoreWebView2ClientCertificateRequestedEventHandler : IUnknown {
  static constexpr IID iid{0xd7175ba2, 0xbcc3, 0x11eb, {0x85, 0x29, 0x02, 0x42, 0xac, 0x13, 0x00, 0x03}};
  using Signature = HRESULT(ICoreWebView2* sender, ICoreWebView2ClientCertificateRequestedEventArgs* args);
  // A client certificate is asked for by a server or a proxy during the TLS handshake, so the
  // request waits for the outcome of this call or of its deferral.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2ClientCertificateRequestedEventArgs* args) = 0;
};

// All 12 slots. The certificate lists and the selected certificate are
// never read or set here: declared as IUnknown (same slot, same ABI).
struct ICoreWebView2ClientCertificateRequestedEventArgs : IUnknown {
  static constexpr IID iid{0xbc59db28, 0xbcc3, 0x11eb, {0x85, 0x29, 0x02, 0x42, 0xac, 0x13, 0x00, 0x03}};
  virtual HRESULT STDMETHODCALLTYPE get_Host(LPWSTR* host) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Port(int* port) = 0;
  // Tells a request by the proxy from one by the site; get_Host and get_Port then name the proxy.
  virtual HRESULT STDMETHODCALLTYPE get_IsProxy(BOOL* is_proxy) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AllowedCertificateAuthorities(IUnknown** authorities) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MutuallyTrustedCertificates(IUnknown** certificates) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedCertificate(IUnknown** certificate) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_SelectedCertificate(IUnknown* certificate) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  // Cancel gives up the request. Handled without a selected certificate lets it go on with none,
  // and with neither set the runtime shows its own choice of certificates.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

// ---- A navigation's HTTP status ----------------------------------------------

// Its one slot after the base's three.
struct ICoreWebView2NavigationCompletedEventArgs2 : ICoreWebView2NavigationCompletedEventArgs {
  // Slot 4. The status is separate from get_IsSuccess, and stays 0 when no HTTP answer was
  // received, as with an unknown host.
  static constexpr IID iid{0xfdf8b738, 0xee1e, 0x4db2, {0xa3, 0x29, 0x8d, 0x7d, 0x7b, 0x74, 0xd7, 0x92}};
  virtual HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* http_status_code) = 0;
};

// ---- The browser process and its updates ----------------------------------------

// NewBrowserVersionAvailable's handler: Invoke(environment, args), the
// arguments an empty IUnknown. Its IID is in neither our ABI notes nor a
// source we may use, so none is guessed: handlers of ours answer
// QueryInterface for IUnknown only (this `iid` is IUnknown's).
struct ICoreWebView2NewBrowserVersionAvailableEventHandler : IUnknown {
  static constexpr IID iid{0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  using Signature = HRESULT(ICoreWebView2Environment* sender, IUnknown* args);
  // Means that a newer runtime has been installed, not that it is in use: the running browser
  // process has to end and a new environment be created first.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Environment* sender, IUnknown* args) = 0;
};

// ContainsFullScreenElementChanged's handler: Invoke(view, args), the
// arguments an empty IUnknown. Its IID is not in our ABI notes either:
// answered for IUnknown only, as above.
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler : IUnknown {
  static constexpr IID iid{0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  using Signature = HRESULT(ICoreWebView2* sender, IUnknown* args);
  // Carries no state, so a handler asks sender through get_ContainsFullScreenElement whether full
  // screen has begun or ended.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

// Environment2 … 4 are declared only to place Environment5's slots and are
// never asked for by IID (3's and 4's IIDs are not in our notes). Their
// slots, from the reference pages: 2 CreateWebResourceRequest; 3
// CreateCoreWebView2CompositionController, CreateCoreWebView2PointInfo; 4
// GetAutomationProviderForWindow. Parameters we never pass are IUnknown.
struct ICoreWebView2Environment2 : ICoreWebView2Environment {
  // Slot 6, after the five of the base.
  static constexpr IID iid{0x41f3632b, 0x5ef4, 0x404f, {0xad, 0x82, 0x2d, 0x60, 0x6c, 0x5a, 0x9a, 0x21}};
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR uri, LPCWSTR method, IStream* post_data,
                                                             LPCWSTR headers, IUnknown** request) = 0;
};

// Slots 7 and 8. This struct and the next have no iid of their own, but the name is still found by
// inheritance: ICoreWebView2Environment3::iid compiles and is the IID of Environment2. A
// QueryInterface written that way would promise slots that the answer does not cover.
struct ICoreWebView2Environment3 : ICoreWebView2Environment2 {
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(HWND parent_window,
                                                                            IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointInfo(IUnknown** point_info) = 0;
};

// Slot 9.
struct ICoreWebView2Environment4 : ICoreWebView2Environment3 {
  virtual HRESULT STDMETHODCALLTYPE GetAutomationProviderForWindow(HWND window, IUnknown** provider) = 0;
};

// Tells an orderly end, as after the last view was closed, from a crash.
enum class BrowserProcessExitKind : std::int32_t { kNormal = 0, kFailed = 1 };

// Both slots.
struct ICoreWebView2BrowserProcessExitedEventArgs : IUnknown {
  static constexpr IID iid{0x1f00663f, 0xaf8c, 0x4782, {0x9c, 0xdd, 0xdd, 0x01, 0xc5, 0x2e, 0x34, 0xcb}};
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(BrowserProcessExitKind* kind) = 0;
  // To be compared with the id read earlier through get_BrowserProcessId, since a new browser
  // process may already be running when this arrives.
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) = 0;
};

struct ICoreWebView2BrowserProcessExitedEventHandler : IUnknown {
  static constexpr IID iid{0xfa504257, 0xa216, 0x4911, {0xa8, 0x60, 0xfe, 0x88, 0x25, 0x71, 0x28, 0x61}};
  using Signature = HRESULT(ICoreWebView2Environment* sender, ICoreWebView2BrowserProcessExitedEventArgs* args);
  // Marks the point at which the browser process has ended and its hold on the user data folder
  // with it, so deleting or moving that folder waits for this call and not just for Close.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Environment* sender,
                                           ICoreWebView2BrowserProcessExitedEventArgs* args) = 0;
};

struct ICoreWebView2Environment5 : ICoreWebView2Environment4 {
  // Slots 10 and 11: five in the base, then one, two and one from Environment2 to Environment4.
  static constexpr IID iid{0x319e423d, 0xe0d7, 0x4b8d, {0x92, 0x54, 0xae, 0x94, 0x75, 0xde, 0x9b, 0x17}};
  virtual HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) = 0;
};

}  // namespace shell::webview2

#pragma GCC diagnostic pop
