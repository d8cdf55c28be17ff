/*
 * Plays the engine's side of WebView2 in process, so a test can run the backend and both inspect
 * and drive it. FakeEnvironment hands out a FakeController, which owns a FakeWebView, which owns a
 * FakeSettings; the backend reaches them through COM getters while the test reads their public
 * fields. Registration calls store a handler, and drivers such as start, commit or press build
 * event arguments on the stack, invoke that handler and read back its decision. With no handler
 * registered nothing is fired, so backend setup comes first. The test must keep the fakes alive
 * while the backend holds pointers to them.
 */
#pragma once
// An in-process stand-in for the WebView2 engine, built on our own interface
// declarations: it records what the backend asks of it and lets a test fire
// the engine's events. Handlers the backend registers are kept until the
// test completes or fires them, as the real engine calls them later.

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/webview2/com.h"
#include "shell/webview2/webview2_api.h"

// Released through IUnknown, never deleted through an interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace velmor::wine_test {

using namespace shell::webview2;

// A copy of `text` the way the engine hands out strings.
inline LPWSTR co_task_string(const std::wstring& text) {
  // The buffer comes from CoTaskMemAlloc because a COM caller frees a returned string with
  // CoTaskMemFree. The extra character holds the terminator: L"abc" takes 4 * sizeof(wchar_t),
  // which is 8 bytes on Windows.
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  // The copy stops at the first null character, so text with an embedded null arrives shortened.
  if (copy != nullptr) std::wcscpy(copy, text.c_str());
  return copy;
}

// IUnknown for test-owned objects: counts references, never deletes.
template <class Interface>
class Fake : public Interface {
 public:
  // Answers for IUnknown and for the one interface given as the template argument. Fakes that also
  // stand for older versions of their interface, such as FakeSettings and FakeWebView, override
  // this to list those ids too. A miss clears the out pointer, as COM requires.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Interface::iid)) {
      *object = static_cast<Interface*>(this);
      // The caller receives a reference of its own, so the count rises here and the caller's later
      // Release balances it.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  // Reaching 0 has no effect on the object, because its storage belongs to an enclosing fake, a
  // container or the stack. Deleting here would free it a second time.
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  // Starts at 1 for the owner, so balanced use by the backend brings the count back to 1 and a
  // test can compare against that. It is a plain integer, not an interlocked one, so calls must
  // come from one thread at a time.
  ULONG references = 1;
};

// Fills a pure virtual slot with an override that fails, so an unexpected call shows up as a
// failed HRESULT. Out parameters are left untouched. Commas inside the signature's own parentheses
// do not split the macro argument, which is why a whole parameter list can be passed.
#define VELMOR_NOT_USED(signature) \
  HRESULT STDMETHODCALLTYPE signature override { return E_NOTIMPL; }

// Every settings interface up to Settings6; each put_ is recorded.
class FakeSettings final : public Fake<ICoreWebView2Settings6> {
 public:
  // Each optional stays empty until its put_ method runs, so a test can tell a setting the backend
  // left alone from one it set to FALSE. Once a value is there, a second put_ overwrites it.
  std::optional<BOOL> zoom_control;
  std::optional<BOOL> dev_tools;
  std::optional<BOOL> default_script_dialogs;
  std::optional<BOOL> status_bar;
  std::optional<BOOL> default_context_menus;
  std::optional<BOOL> host_objects;
  std::optional<BOOL> built_in_error_page;
  // Also read by FakeController::reloads, where an empty value counts as on: only an explicit
  // FALSE turns the runtime's own reload keys off.
  std::optional<BOOL> browser_accelerator_keys;
  std::optional<BOOL> password_autosave;
  std::optional<BOOL> general_autofill;
  std::optional<BOOL> pinch_zoom;
  std::optional<BOOL> swipe_navigation;
  // Off: answers only ICoreWebView2Settings, as the oldest runtimes.
  bool newer_interfaces = true;

  // Replaces the base version because one object stands for the whole chain of settings
  // interfaces, and the backend may ask for any link of it.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    // The first settings interface is tested outside the switch. With newer_interfaces off, a
    // query for ICoreWebView2Settings3 fails while one for ICoreWebView2Settings still succeeds.
    const bool known = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, ICoreWebView2Settings::iid) ||
                       (newer_interfaces && (IsEqualIID(riid, ICoreWebView2Settings2::iid) ||
                                             IsEqualIID(riid, ICoreWebView2Settings3::iid) ||
                                             IsEqualIID(riid, ICoreWebView2Settings4::iid) ||
                                             IsEqualIID(riid, ICoreWebView2Settings5::iid) ||
                                             IsEqualIID(riid, ICoreWebView2Settings6::iid)));
    if (!known) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<ICoreWebView2Settings6*>(this);
    // The pointer just stored fits every id accepted above, since each settings version extends
    // the one before and so begins with the older slots.
    AddRef();
    return S_OK;
  }

// Pairs a getter that answers E_NOTIMPL with a setter that stores into the named field. The
// backend can therefore write these settings but not read them back; a test looks at the field.
#define VELMOR_RECORDED(name, field)                                  \
  VELMOR_NOT_USED(get_##name(BOOL*))                                  \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {         \
    field = value;                                                    \
    return S_OK;                                                      \
  }
  // The script and web message switches are refused rather than recorded, for reading and for
  // writing, so a backend that touched them would see a failure.
  VELMOR_NOT_USED(get_IsScriptEnabled(BOOL*))
  VELMOR_NOT_USED(put_IsScriptEnabled(BOOL))
  VELMOR_NOT_USED(get_IsWebMessageEnabled(BOOL*))
  VELMOR_NOT_USED(put_IsWebMessageEnabled(BOOL))
  VELMOR_RECORDED(AreDefaultScriptDialogsEnabled, default_script_dialogs)
  VELMOR_RECORDED(IsStatusBarEnabled, status_bar)
  VELMOR_RECORDED(AreDevToolsEnabled, dev_tools)
  VELMOR_RECORDED(AreDefaultContextMenusEnabled, default_context_menus)
  VELMOR_RECORDED(AreHostObjectsAllowed, host_objects)
  VELMOR_RECORDED(IsZoomControlEnabled, zoom_control)
  VELMOR_RECORDED(IsBuiltInErrorPageEnabled, built_in_error_page)
  VELMOR_NOT_USED(get_UserAgent(LPWSTR*))
  VELMOR_NOT_USED(put_UserAgent(LPCWSTR))
  VELMOR_RECORDED(AreBrowserAcceleratorKeysEnabled, browser_accelerator_keys)
  VELMOR_RECORDED(IsPasswordAutosaveEnabled, password_autosave)
  VELMOR_RECORDED(IsGeneralAutofillEnabled, general_autofill)
  VELMOR_RECORDED(IsPinchZoomEnabled, pinch_zoom)
  VELMOR_RECORDED(IsSwipeNavigationEnabled, swipe_navigation)
#undef VELMOR_RECORDED
};

// A posted message for a test to pass to the handler kept in FakeWebView::web_message. Its source
// is set apart from the view's own address, so a test can send one that claims to come from a page
// other than the current one.
class FakeWebMessage final : public Fake<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  FakeWebMessage(std::wstring from, std::optional<std::wstring> as_string)
      : source(std::move(from)), text(std::move(as_string)) {}
  std::wstring source;
  std::optional<std::wstring> text;  // nullopt: the page posted a non-string

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    *value = co_task_string(source);
    return S_OK;
  }
  // Only the string form is served; a handler that asked for the JSON form would get E_NOTIMPL.
  VELMOR_NOT_USED(get_WebMessageAsJson(LPWSTR*))
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    *value = nullptr;
    // A non-string message fails after the out pointer was set to null, so the caller has nothing
    // to free. An empty string is a different case: it succeeds and yields an empty text.
    if (!text) return E_INVALIDARG;
    *value = co_task_string(*text);
    return S_OK;
  }
};

// One hop of a navigation: the address, whether the engine followed a
// redirect to it, and what the handler decided.
class FakeNavigationStarting final : public Fake<ICoreWebView2NavigationStartingEventArgs> {
 public:
  // The default id of 1 suits an event raised on its own. FakeWebView::start passes the id it has
  // just allotted, so all hops of one navigation share it.
  FakeNavigationStarting(std::wstring address, bool redirect, UINT64 navigation = 1)
      : uri(std::move(address)), redirected(redirect), id(navigation) {}
  std::wstring uri;
  bool redirected;
  UINT64 id;
  // Written by the handler during Invoke and read by FakeWebView::start right afterwards. It
  // starts as FALSE, so a hop that no handler touches goes ahead.
  BOOL cancel = FALSE;

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
    *value = co_task_string(uri);
    return S_OK;
  }
  // Fixed at FALSE: a navigation raised here never claims a user gesture. Requests for new windows
  // carry their own flag in FakeNewWindowRequested.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  // The flag is kept as a bool and turned into TRUE or FALSE here, because the COM interface uses
  // the wider BOOL type.
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    *value = redirected ? TRUE : FALSE;
    return S_OK;
  }
  VELMOR_NOT_USED(get_RequestHeaders(IUnknown**))
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
    *value = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
    *value = id;
    return S_OK;
  }
};

// Lives on the stack of FakeWebView::fail_process for one Invoke. Taking a reference does not
// prolong its life, so a handler has to copy the kind out rather than keep the pointer.
class FakeProcessFailed final : public Fake<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit FakeProcessFailed(ProcessFailedKind failed) : kind(failed) {}
  ProcessFailedKind kind;
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* value) override {
    *value = kind;
    return S_OK;
  }
};

// A navigation's document committing (ContentLoading).
class FakeContentLoading final : public Fake<ICoreWebView2ContentLoadingEventArgs> {
 public:
  // The id should be the one FakeWebView::start returned, so that a handler matching events by id
  // can tie this commit to its navigation.
  explicit FakeContentLoading(UINT64 navigation, bool error_page = false) : id(navigation), is_error_page(error_page) {}
  UINT64 id;
  bool is_error_page;
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override {
    *value = is_error_page ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
    *value = id;
    return S_OK;
  }
};

// How a navigation ended (NavigationCompleted), with the answer's HTTP
// status as newer runtimes give it (0: no answer came).
class FakeNavigationCompleted final : public Fake<ICoreWebView2NavigationCompletedEventArgs2> {
 public:
  // Success and status are separate inputs and nothing here makes them agree, so the caller passes
  // a pair that fits, such as true with 0 or false with 14.
  FakeNavigationCompleted(UINT64 navigation, bool succeeded, std::int32_t web_error_status, int http_status_code = 0)
      : id(navigation), success(succeeded), status(web_error_status), http_status(http_status_code) {}
  UINT64 id;
  bool success;
  std::int32_t status;
  int http_status;
  // Declared by the second version of the arguments interface, which a handler reaches by querying
  // the pointer it was given.
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* value) override {
    *value = http_status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
    *value = success ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(std::int32_t* value) override {
    *value = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
    *value = id;
    return S_OK;
  }
};

// COREWEBVIEW2_WEB_ERROR_STATUS values the tests use.
inline constexpr std::int32_t kStatusOperationCanceled = 14;
inline constexpr std::int32_t kStatusCannotConnect = 12;

// A deferral that records its completion.
class FakeDeferral final : public Fake<ICoreWebView2Deferral> {
 public:
  // A count rather than a flag, so a test can tell a deferral completed once from one completed
  // twice or not at all.
  int completed = 0;
  HRESULT STDMETHODCALLTYPE Complete() override {
    ++completed;
    return S_OK;
  }
};

// The geometry a page asked for when opening a window. FakeNewWindowRequested holds one by value,
// and a test fills it in before invoking the handler.
class FakeWindowFeatures final : public Fake<ICoreWebView2WindowFeatures> {
 public:
  // When empty, get_HasSize answers FALSE and both dimensions read as 0. With {800, 600} get_Width
  // gives 800 and get_Height gives 600, so the order of the pair matters.
  std::optional<std::pair<UINT32, UINT32>> size;  // width, height
  // No position is ever reported, which goes with the getters for left and top answering
  // E_NOTIMPL.
  HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* value) override {
    *value = size ? TRUE : FALSE;
    return S_OK;
  }
  VELMOR_NOT_USED(get_Left(UINT32*))
  VELMOR_NOT_USED(get_Top(UINT32*))
  HRESULT STDMETHODCALLTYPE get_Height(UINT32* value) override {
    *value = size ? size->second : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Width(UINT32* value) override {
    *value = size ? size->first : 0;
    return S_OK;
  }
  VELMOR_NOT_USED(get_ShouldDisplayMenuBar(BOOL*))
  VELMOR_NOT_USED(get_ShouldDisplayStatus(BOOL*))
  VELMOR_NOT_USED(get_ShouldDisplayToolbar(BOOL*))
  VELMOR_NOT_USED(get_ShouldDisplayScrollBars(BOOL*))
};

// Describes the frame that asked for a new window. The source is overwritten from requesting_frame
// when the event hands this object out, while the name stays as the test set it.
class FakeFrameInfo final : public Fake<ICoreWebView2FrameInfo> {
 public:
  std::wstring name;
  std::wstring source;
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override {
    *value = co_task_string(name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    *value = co_task_string(source);
    return S_OK;
  }
};

// A page's request for a new window, and what the backend answered.
// `requesting_frame` unset: a runtime before NewWindowRequestedEventArgs3.
class FakeNewWindowRequested final : public Fake<ICoreWebView2NewWindowRequestedEventArgs3> {
 public:
  FakeNewWindowRequested(std::wstring address, bool gesture) : uri(std::move(address)), user_initiated(gesture) {}
  std::wstring uri;
  bool user_initiated;
  // Does two jobs: it decides whether the third arguments interface is offered, and it supplies
  // the frame's address. When it has no value, both the query and get_OriginalSourceFrameInfo fail
  // with E_NOINTERFACE. An empty string still counts as a value.
  std::optional<std::wstring> requesting_frame;
  // These three objects are members by value, so pointers the getters hand out are good only while
  // the event lives. If the backend takes a deferral, the test has to keep the event until that
  // deferral is completed.
  FakeWindowFeatures features;
  FakeFrameInfo frame;
  FakeDeferral deferral;
  // Empty means the handler never answered, which is not the same as an explicit FALSE.
  std::optional<BOOL> handled;
  // Recorded without taking a reference: it serves for comparison with a fake controller's view
  // and does not keep that view alive.
  ICoreWebView2* new_window = nullptr;
  // Counts the calls to GetDeferral. Each call returns the same deferral object, so two calls are
  // balanced when deferral.completed reaches 2.
  int deferrals = 0;

  // The first two versions of the arguments are offered in every case and the third only on
  // condition, so a test can check how the backend behaves when it cannot learn which frame asked.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    const bool known = IsEqualIID(riid, IID_IUnknown) ||
                       IsEqualIID(riid, ICoreWebView2NewWindowRequestedEventArgs::iid) ||
                       IsEqualIID(riid, ICoreWebView2NewWindowRequestedEventArgs2::iid) ||
                       (requesting_frame && IsEqualIID(riid, ICoreWebView2NewWindowRequestedEventArgs3::iid));
    if (!known) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<ICoreWebView2NewWindowRequestedEventArgs3*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
    *value = co_task_string(uri);
    return S_OK;
  }
  // What the view had when it was handed over. The NewWindow reference:
  // WebResourceRequested subscriptions and filters on the new view "have to
  // be called after setting NewWindow"; the runtime drops earlier ones.
  std::function<void(ICoreWebView2*)> on_new_window;
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* view) override {
    // Stored before the hook runs, so the hook already sees new_window set. The hook runs inside
    // the backend's own call, which makes it the moment to note the view's filters and
    // subscriptions and compare them with what is added later.
    new_window = view;
    if (on_new_window) on_new_window(view);
    return S_OK;
  }
  VELMOR_NOT_USED(get_NewWindow(ICoreWebView2**))
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  VELMOR_NOT_USED(get_Handled(BOOL*))
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = user_initiated ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** value) override {
    ++deferrals;
    // The deferral belongs to this event, but the caller gets a reference to release, as with any
    // COM getter.
    deferral.AddRef();
    *value = &deferral;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** value) override {
    features.AddRef();
    *value = &features;
    return S_OK;
  }
  VELMOR_NOT_USED(get_Name(LPWSTR*))
  HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** value) override {
    if (!requesting_frame) return E_NOINTERFACE;
    // Copied at the time of the call, so a change a test makes to requesting_frame counts up to
    // the moment the handler asks.
    frame.source = *requesting_frame;
    frame.AddRef();
    *value = &frame;
    return S_OK;
  }
};

// One entry of the engine's menu: a command, with the label the runtime
// gives it (its access key marked with "&", as the
// ICoreWebView2ContextMenuItem reference has it for Label).
class FakeContextMenuItem final : public Fake<ICoreWebView2ContextMenuItem> {
 public:
  // The label is built from the member, not from the parameter that was moved from. That works
  // because name is declared before label and members are initialised in declaration order. An
  // item named L"copy" gets the label L"&copy".
  FakeContextMenuItem(std::wstring item_name, INT32 command)
      : name(std::move(item_name)), label(L"&" + name), command_id(command) {}
  std::wstring name;
  std::wstring label;
  INT32 command_id;
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override {
    *value = co_task_string(name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Label(LPWSTR* value) override {
    *value = co_task_string(label);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CommandId(INT32* value) override {
    *value = command_id;
    return S_OK;
  }
  // Entries offer no shortcut text, icon or submenu. The state getters report every entry as an
  // enabled, unchecked command, so a handler that filters on those properties keeps them all.
  VELMOR_NOT_USED(get_ShortcutKeyDescription(LPWSTR*))
  VELMOR_NOT_USED(get_Icon(IStream**))
  HRESULT STDMETHODCALLTYPE get_Kind(ContextMenuItemKind* value) override {
    *value = ContextMenuItemKind::kCommand;
    return S_OK;
  }
  VELMOR_NOT_USED(put_IsEnabled(BOOL))
  HRESULT STDMETHODCALLTYPE get_IsEnabled(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  VELMOR_NOT_USED(put_IsChecked(BOOL))
  HRESULT STDMETHODCALLTYPE get_IsChecked(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  VELMOR_NOT_USED(get_Children(ICoreWebView2ContextMenuItemCollection**))
  VELMOR_NOT_USED(add_CustomItemSelected(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_CustomItemSelected(EventRegistrationToken))
};

// The engine's menu, by its entries' names; what is left after the handler
// is what the user would see. The ICoreWebView2ContextMenuRequestedEventArgs
// reference: Handled TRUE once the event (or its deferral) completes means
// WebView2 "will not display a context menu and will instead use the
// SelectedCommandId property to indicate which, if any, context menu item
// command to invoke"; otherwise it shows MenuItems itself. Each entry's
// command id is 100 + its place in the first list.
class FakeContextMenuRequested final : public Fake<ICoreWebView2ContextMenuRequestedEventArgs> {
 public:
  // The live list of entries. The handler removes from the same vector that names() and
  // runtime_runs() read, so a removal shows in both at once.
  class Items final : public Fake<ICoreWebView2ContextMenuItemCollection> {
   public:
    // Held through unique_ptr so that an entry's address stays the same when the vector shifts.
    // Item pointers already handed to the backend would otherwise go stale on a removal.
    std::vector<std::unique_ptr<FakeContextMenuItem>> items;
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) override {
      *value = static_cast<UINT32>(items.size());
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** value) override {
      // An index equal to the count is already out of range; the call then fails and leaves the
      // out pointer as it was.
      if (index >= items.size()) return E_INVALIDARG;
      items[index]->AddRef();
      *value = items[index].get();
      return S_OK;
    }
    // Removed entries stay alive: the caller may still hold them.
    std::vector<std::unique_ptr<FakeContextMenuItem>> removed;
    HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
      if (index >= items.size()) return E_INVALIDARG;
      // The entry is moved out before its emptied slot is erased. Later entries shift down by one:
      // removing index 1 from copy, paste, print puts print at index 1. A caller walking forwards
      // must stay at the same index after a removal, or walk from the end.
      removed.push_back(std::move(items[index]));
      items.erase(items.begin() + index);
      return S_OK;
    }
    // Insertion is refused, so a handler can narrow or reorder its choice only by removing entries
    // from this list.
    VELMOR_NOT_USED(InsertValueAtIndex(UINT32, ICoreWebView2ContextMenuItem*))
  };

  explicit FakeContextMenuRequested(const std::vector<std::wstring>& names) {
    // L"copy" and L"paste" become commands 100 and 101. An id stays with its entry after removals,
    // so it must not be worked out from the entry's current index.
    INT32 command = 100;
    for (const auto& name : names) menu.items.push_back(std::make_unique<FakeContextMenuItem>(name, command++));
  }
  // Copies the names of the entries that are left, in order, so a list taken before the handler
  // runs can be compared with one taken afterwards.
  std::vector<std::wstring> names() const {
    std::vector<std::wstring> result;
    for (const auto& item : menu.items) result.push_back(item->name);
    return result;
  }
  Items menu;
  // The two coordinates differ, so a test can notice if the backend swaps them.
  POINT location{40, 30};
  BOOL handled = FALSE;
  // Matches no entry, since ids start at 100. If the handler sets handled and leaves this alone,
  // runtime_runs() returns an empty string.
  INT32 selected_command = -1;  // none
  FakeDeferral deferral;
  int deferrals = 0;

  // What the runtime does once the event, and a deferral taken, have
  // completed: the name of the entry whose command it runs, "" for none;
  // nullopt when it shows its own menu instead.
  std::optional<std::wstring> runtime_runs() const {
    // Handled is tested first, so a selected command without it counts for nothing. The fields are
    // read as they stand, without checking the deferral, so a test should ask only once a deferral
    // taken by the backend has been completed.
    if (handled == FALSE) return std::nullopt;
    // Only the entries still in the list are searched. With 101 selected but L"paste" removed, the
    // loop finds nothing and the result is the empty string.
    for (const auto& item : menu.items) {
      if (item->command_id == selected_command) return item->name;
    }
    return std::wstring();
  }

  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) override {
    menu.AddRef();
    *value = &menu;
    return S_OK;
  }
  VELMOR_NOT_USED(get_ContextMenuTarget(ICoreWebView2ContextMenuTarget**))
  HRESULT STDMETHODCALLTYPE get_Location(POINT* value) override {
    *value = location;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_SelectedCommandId(INT32 value) override {
    selected_command = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SelectedCommandId(INT32* value) override {
    *value = selected_command;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
    *value = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** value) override {
    ++deferrals;
    deferral.AddRef();
    *value = &deferral;
    return S_OK;
  }
};

// A page's attempt to open an address that another program handles. GetDeferral answers E_NOTIMPL,
// so the handler has to reach its decision before Invoke returns.
class FakeLaunchingExternalUriScheme final : public Fake<ICoreWebView2LaunchingExternalUriSchemeEventArgs> {
 public:
  FakeLaunchingExternalUriScheme(std::wstring address, bool gesture) : uri(std::move(address)), user_initiated(gesture) {}
  std::wstring uri;
  bool user_initiated;
  // Starts as FALSE, which lets the launch go ahead; the value after Invoke tells a test whether
  // the handler stopped it.
  BOOL cancel = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
    *value = co_task_string(uri);
    return S_OK;
  }
  VELMOR_NOT_USED(get_InitiatingOrigin(LPWSTR*))
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = user_initiated ? TRUE : FALSE;
    return S_OK;
  }
  VELMOR_NOT_USED(get_Cancel(BOOL*))
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  VELMOR_NOT_USED(GetDeferral(ICoreWebView2Deferral**))
};

// A response the shell made with the environment; only its status is read.
class FakeWebResourceResponse final : public Fake<ICoreWebView2WebResourceResponse> {
 public:
  explicit FakeWebResourceResponse(int status) : status_code(status) {}
  int status_code;

  VELMOR_NOT_USED(get_Content(IStream**))
  VELMOR_NOT_USED(put_Content(IStream*))
  VELMOR_NOT_USED(get_Headers(IUnknown**))
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* value) override {
    *value = status_code;
    return S_OK;
  }
  VELMOR_NOT_USED(put_StatusCode(int))
  VELMOR_NOT_USED(get_ReasonPhrase(LPWSTR*))
  VELMOR_NOT_USED(put_ReasonPhrase(LPCWSTR))
};

// The address and method can be read but not changed, as the setters answer E_NOTIMPL. Headers and
// body are not available either, so a handler has to decide from the address, the method and the
// resource kind.
class FakeWebResourceRequest final : public Fake<ICoreWebView2WebResourceRequest> {
 public:
  FakeWebResourceRequest(std::wstring address, std::wstring verb) : uri(std::move(address)), method(std::move(verb)) {}
  std::wstring uri;
  std::wstring method;

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
    *value = co_task_string(uri);
    return S_OK;
  }
  VELMOR_NOT_USED(put_Uri(LPCWSTR))
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* value) override {
    *value = co_task_string(method);
    return S_OK;
  }
  VELMOR_NOT_USED(put_Method(LPCWSTR))
  VELMOR_NOT_USED(get_Content(IStream**))
  VELMOR_NOT_USED(put_Content(IStream*))
  VELMOR_NOT_USED(get_Headers(ICoreWebView2HttpRequestHeaders**))
};

// One request the engine is about to send; a handler may answer it.
class FakeWebResourceRequested final : public Fake<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  FakeWebResourceRequested(std::wstring uri, std::wstring method, WebResourceContext kind)
      : request(std::move(uri), std::move(method)), context(kind) {}
  // A member by value, so the pointer from get_Request ends with the event, which
  // FakeWebView::send_request keeps on its stack.
  FakeWebResourceRequest request;
  WebResourceContext context;
  // Empty means no handler has answered, and send_request then reports the request as going out. A
  // reference is held because the response is made elsewhere, by the environment, and handed in by
  // the handler.
  ComPtr<ICoreWebView2WebResourceResponse> response;

  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** value) override {
    request.AddRef();
    *value = &request;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** value) override {
    *value = response.get();
    // No response is an ordinary answer here, so the reference is added only when there is an
    // object to count.
    if (*value != nullptr) (*value)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
    // Keeps the answer after the handler has let go of its own reference. A later call replaces
    // it, so with several handlers the last answer counts.
    response = ComPtr<ICoreWebView2WebResourceResponse>::retain(value);
    return S_OK;
  }
  VELMOR_NOT_USED(GetDeferral(ICoreWebView2Deferral**))
  HRESULT STDMETHODCALLTYPE get_ResourceContext(WebResourceContext* value) override {
    *value = context;
    return S_OK;
  }
};

// Every slot of ICoreWebView2 answering E_NOTIMPL: the stand-in views
// override what they take part in.
template <class Interface>
class WebViewStub : public Fake<Interface> {
 public:
  // The template parameter lets these stubs sit under whichever version of the view interface a
  // fake implements. Slots added by later versions are not covered here and must be filled by the
  // derived class, as FakeWebView does.
  VELMOR_NOT_USED(get_Settings(ICoreWebView2Settings**))
  VELMOR_NOT_USED(get_Source(LPWSTR*))
  VELMOR_NOT_USED(Navigate(LPCWSTR))
  VELMOR_NOT_USED(NavigateToString(LPCWSTR))
  VELMOR_NOT_USED(add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_NavigationStarting(EventRegistrationToken))
  VELMOR_NOT_USED(add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_ContentLoading(EventRegistrationToken))
  VELMOR_NOT_USED(add_SourceChanged(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_SourceChanged(EventRegistrationToken))
  VELMOR_NOT_USED(add_HistoryChanged(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_HistoryChanged(EventRegistrationToken))
  VELMOR_NOT_USED(add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_NavigationCompleted(EventRegistrationToken))
  VELMOR_NOT_USED(add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_FrameNavigationStarting(EventRegistrationToken))
  VELMOR_NOT_USED(add_FrameNavigationCompleted(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_FrameNavigationCompleted(EventRegistrationToken))
  VELMOR_NOT_USED(add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_ScriptDialogOpening(EventRegistrationToken))
  VELMOR_NOT_USED(add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_PermissionRequested(EventRegistrationToken))
  VELMOR_NOT_USED(add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_ProcessFailed(EventRegistrationToken))
  VELMOR_NOT_USED(AddScriptToExecuteOnDocumentCreated(LPCWSTR, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*))
  VELMOR_NOT_USED(RemoveScriptToExecuteOnDocumentCreated(LPCWSTR))
  VELMOR_NOT_USED(ExecuteScript(LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*))
  VELMOR_NOT_USED(CapturePreview(std::int32_t, IStream*, IUnknown*))
  VELMOR_NOT_USED(Reload())
  VELMOR_NOT_USED(PostWebMessageAsJson(LPCWSTR))
  VELMOR_NOT_USED(PostWebMessageAsString(LPCWSTR))
  VELMOR_NOT_USED(add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_WebMessageReceived(EventRegistrationToken))
  VELMOR_NOT_USED(CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, IUnknown*))
  VELMOR_NOT_USED(get_BrowserProcessId(UINT32*))
  VELMOR_NOT_USED(get_CanGoBack(BOOL*))
  VELMOR_NOT_USED(get_CanGoForward(BOOL*))
  VELMOR_NOT_USED(GoBack())
  VELMOR_NOT_USED(GoForward())
  VELMOR_NOT_USED(GetDevToolsProtocolEventReceiver(LPCWSTR, IUnknown**))
  VELMOR_NOT_USED(Stop())
  VELMOR_NOT_USED(add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_NewWindowRequested(EventRegistrationToken))
  VELMOR_NOT_USED(add_DocumentTitleChanged(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_DocumentTitleChanged(EventRegistrationToken))
  VELMOR_NOT_USED(get_DocumentTitle(LPWSTR*))
  VELMOR_NOT_USED(AddHostObjectToScript(LPCWSTR, void*))
  VELMOR_NOT_USED(RemoveHostObjectFromScript(LPCWSTR))
  VELMOR_NOT_USED(OpenDevToolsWindow())
  ComPtr<IUnknown> fullscreen_changed;
  // This state and its handler sit in the stub rather than in FakeWebView, so any view built on
  // the stub can take part in fullscreen changes.
  bool contains_fullscreen_element = false;
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(IUnknown* handler, EventRegistrationToken*) override {
    // The interface passes this handler untyped, so it is stored as plain IUnknown. A second
    // registration replaces the first.
    fullscreen_changed = ComPtr<IUnknown>::retain(handler);
    return S_OK;
  }
  VELMOR_NOT_USED(remove_ContainsFullScreenElementChanged(EventRegistrationToken))
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override {
    *value = contains_fullscreen_element ? TRUE : FALSE;
    return S_OK;
  }
  // The page's element enters or leaves fullscreen.
  void change_fullscreen(bool contains) {
    // The state changes before the event fires. The event carries null arguments, so a handler has
    // to call get_ContainsFullScreenElement to learn the new value.
    contains_fullscreen_element = contains;
    if (fullscreen_changed) {
      // The cast relies on the registered pointer being this handler interface, because
      // registration accepts a plain IUnknown.
      static_cast<ICoreWebView2ContainsFullScreenElementChangedEventHandler*>(fullscreen_changed.get())
          ->Invoke(this, nullptr);
    }
  }
  VELMOR_NOT_USED(add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_WebResourceRequested(EventRegistrationToken))
  VELMOR_NOT_USED(AddWebResourceRequestedFilter(LPCWSTR, WebResourceContext))
  VELMOR_NOT_USED(RemoveWebResourceRequestedFilter(LPCWSTR, WebResourceContext))
  VELMOR_NOT_USED(add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_WindowCloseRequested(EventRegistrationToken))
};

// Every view interface up to ICoreWebView2_18; events the backend does not
// subscribe to answer E_NOTIMPL.
class FakeWebView final : public WebViewStub<ICoreWebView2_18> {
 public:
  // Off: answers only ICoreWebView2, as the oldest runtimes.
  bool newer_interfaces = true;

  // Lets one object stand for every version of the view interface, so the backend can probe for
  // features by query just as it does with the real engine.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    // The ids that the switch can hide. They go on and off together; a runtime that stops at some
    // version in between cannot be set up with it.
    static const IID* const kNewer[] = {&ICoreWebView2_2::iid,  &ICoreWebView2_3::iid,  &ICoreWebView2_4::iid,
                                        &ICoreWebView2_5::iid,  &ICoreWebView2_6::iid,  &ICoreWebView2_7::iid,
                                        &ICoreWebView2_8::iid,  &ICoreWebView2_9::iid,  &ICoreWebView2_10::iid,
                                        &ICoreWebView2_11::iid, &ICoreWebView2_12::iid, &ICoreWebView2_13::iid,
                                        &ICoreWebView2_14::iid, &ICoreWebView2_15::iid, &ICoreWebView2_16::iid,
                                        &ICoreWebView2_17::iid, &ICoreWebView2_18::iid};
    bool known = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, ICoreWebView2::iid);
    // With newer_interfaces off no id from the table matches, so only IUnknown and the first view
    // interface are left and the backend has to do without later events such as downloads or
    // context menus.
    for (const IID* newer : kNewer) known = known || (newer_interfaces && IsEqualIID(riid, *newer));
    if (!known) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<ICoreWebView2_18*>(this);
    AddRef();
    return S_OK;
  }

  // What the backend did, in order: "script:<text>", "navigate:<url>",
  // "execute:<text>", "post:<json>".
  std::vector<std::wstring> calls;
  // What get_Source reports. commit and fail_load change it; Navigate does not, since it only
  // writes to the log.
  std::wstring source = L"about:blank";
  // Each get_Settings call returns this same object, so values the backend writes through one
  // pointer are the ones a test reads here.
  FakeSettings settings;
  // The page requests' handlers, once subscribed.
  ComPtr<ICoreWebView2ScriptDialogOpeningEventHandler> script_dialog;
  // One handler is kept for each of these events, so a second registration replaces the first. The
  // exception is web_resource_requested further down, which collects them.
  ComPtr<ICoreWebView2PermissionRequestedEventHandler> permission_requested;
  ComPtr<ICoreWebView2DownloadStartingEventHandler> download_starting;
  ComPtr<ICoreWebView2BasicAuthenticationRequestedEventHandler> basic_authentication;
  ComPtr<ICoreWebView2ServerCertificateErrorDetectedEventHandler> certificate_error;
  ComPtr<ICoreWebView2ClientCertificateRequestedEventHandler> client_certificate;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
  ComPtr<ICoreWebView2ContentLoadingEventHandler> content_loading;
  ComPtr<ICoreWebView2NavigationCompletedEventHandler> navigation_completed;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> web_message;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
  // Kept for a test to invoke directly. start() raises the top-level event only, so navigations
  // inside frames need their own arguments object.
  ComPtr<ICoreWebView2NavigationStartingEventHandler> frame_navigation_starting;
  ComPtr<ICoreWebView2WindowCloseRequestedEventHandler> window_close_requested;
  ComPtr<ICoreWebView2ContextMenuRequestedEventHandler> context_menu_requested;
  ComPtr<ICoreWebView2LaunchingExternalUriSchemeEventHandler> launching_external_uri_scheme;
  ComPtr<ICoreWebView2ProcessFailedEventHandler> process_failed;
  // Completion handlers wait here until confirm_scripts runs, so a test can look at the backend in
  // the time between asking for a script and hearing that it was added.
  std::vector<ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>> script_added;
  // A test invokes these itself, with the result it wants the page to have given. Nothing here
  // empties the list, so handlers stay in the order of the calls.
  std::vector<ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>> script_executed;
  // Every AddWebResourceRequestedFilter, and the handlers of the event.
  std::vector<std::pair<std::wstring, WebResourceContext>> resource_filters;
  // A list, because several parts of the backend may subscribe to this event on one view.
  std::vector<ComPtr<ICoreWebView2WebResourceRequestedEventHandler>> web_resource_requested;

  // The engine is about to send a request of this kind; raises
  // WebResourceRequested when a filter covers the kind (the address
  // pattern is taken to be "*"). The local answer's status, if a handler
  // gave one; nullopt: the request goes out.
  std::optional<int> send_request(const std::wstring& uri, WebResourceContext context,
                                  const std::wstring& method = L"GET") {
    // Subscribing is not enough: without a filter the event is not raised, even when handlers are
    // present. One filter for kAll or for the very kind of the request suffices, and an image
    // filter, for example, leaves a script request alone.
    bool filtered = false;
    for (const auto& filter : resource_filters) {
      filtered = filtered || filter.second == WebResourceContext::kAll || filter.second == context;
    }
    if (!filtered) return std::nullopt;
    FakeWebResourceRequested args(uri, method, context);
    // All handlers share one arguments object and run in the order they subscribed, so a later one
    // can see or replace an earlier answer.
    for (auto& handler : web_resource_requested) handler->Invoke(this, &args);
    if (!args.response) return std::nullopt;
    // The response is known only by its interface, so the status is asked for through it; the
    // initial 0 remains if that call fails.
    int status = 0;
    args.response->get_StatusCode(&status);
    return status;
  }

  // The engine confirms every added script.
  void confirm_scripts(HRESULT result = S_OK) {
    // The queue is taken before any handler runs. A script added from inside a handler then lands
    // in a fresh list and waits for the next call, instead of growing the vector under the loop.
    auto pending = std::move(script_added);
    script_added.clear();
    // Every script gets the same id text, so a test cannot use the ids to tell one script from
    // another.
    for (auto& handler : pending) handler->Invoke(result, L"id");
  }
  // Starts a top-level navigation (a new id) to hops[0], redirected through
  // the later hops: each hop raises NavigationStarting (redirects marked)
  // until one is cancelled. Nothing commits yet.
  struct Started {
    UINT64 id;
    std::vector<std::pair<std::wstring, BOOL>> hops;  // each hop seen and whether it was cancelled
    bool cancelled = false;
  };
  Started start(const std::vector<std::wstring>& hops) {
    // The id is raised before use, so the first navigation gets 1 and the next 2. A late event of
    // the first can then be told from events of the second.
    Started started{++last_navigation_id, {}, false};
    // Take hops a, b, c with b cancelled: the handler sees a as a plain start and b as a redirect,
    // c is never raised, and the result lists a with FALSE and b with TRUE. An empty list uses up
    // an id and raises nothing.
    for (std::size_t i = 0; i < hops.size(); ++i) {
      FakeNavigationStarting args(hops[i], i > 0, started.id);
      if (navigation_starting) navigation_starting->Invoke(this, &args);
      // Recorded after the handler ran, so it holds the decision, and before the break, so the
      // cancelled hop is in the list too.
      started.hops.emplace_back(hops[i], args.cancel);
      if (args.cancel) {
        started.cancelled = true;
        break;
      }
    }
    return started;
  }
  // An engine process of `kind` failed.
  void fail_process(ProcessFailedKind kind) {
    FakeProcessFailed args(kind);
    if (process_failed) process_failed->Invoke(this, &args);
  }
  // A renderer that stays unresponsive, as the runtime reports it. The
  // COREWEBVIEW2_PROCESS_FAILED_KIND reference: RENDER_PROCESS_UNRESPONSIVE
  // "will continue to be raised as long as the process remains
  // unresponsive" (about every 15 seconds; "Handling process-related
  // events" names a busy system as one cause): `reports` events in a row.
  void stay_unresponsive(int reports) {
    // The events follow each other without any waiting, so a backend that measures time sees them
    // as one moment. A count of 0 raises none.
    for (int i = 0; i < reports; ++i) fail_process(ProcessFailedKind::kRenderProcessUnresponsive);
  }
  // Navigation `id`'s document at `url` commits: the view's address changes.
  // `error_page`: the engine's own (blank, the built-in one being off) error
  // document commits instead.
  void commit(UINT64 id, const std::wstring& url, bool error_page = false) {
    // The address changes before the event fires, so a handler that calls get_Source during
    // ContentLoading gets the new page and not the one being left.
    source = url;
    FakeContentLoading args(id, error_page);
    if (content_loading) content_loading->Invoke(this, &args);
  }
  // Navigation `id` ends.
  void complete(UINT64 id, bool success, std::int32_t status = 0, int http_status = 0) {
    // The id is not checked against navigations started or committed, so a test can end an older
    // navigation after a newer one has begun, or end one that never committed.
    FakeNavigationCompleted args(id, success, status, http_status);
    if (navigation_completed) navigation_completed->Invoke(this, &args);
  }
  // A whole navigation: a cancelled one still completes, as
  // OPERATION_CANCELED; otherwise the last hop commits and loads. Returns
  // the hops the handler saw.
  std::vector<std::pair<std::wstring, BOOL>> navigate_through(const std::vector<std::wstring>& hops) {
    const Started started = start(hops);
    // A cancelled navigation skips the commit: source keeps the previous address, ContentLoading
    // is not raised, and the only further event is a completion with status 14.
    if (started.cancelled) {
      complete(started.id, false, kStatusOperationCanceled);
    } else if (!hops.empty()) {
      // Only the last hop commits. For a redirect from a to b the handlers see NavigationStarting
      // twice, then ContentLoading and NavigationCompleted, all with the same id, and source ends
      // as b.
      commit(started.id, hops.back());
      complete(started.id, true);
    }
    return started.hops;
  }
  // A navigation to `url` that fails with `status`: the engine commits its
  // (blank) error document and completes unsuccessfully.
  void fail_load(const std::wstring& url, WebErrorStatus status, int http_status = 0) {
    // Meant for an address the handler lets through, since the cancel decision in the returned
    // record is not consulted.
    const Started started = start({url});
    // The view shows the failed address although the error document is what commits. The source
    // alone therefore does not reveal a failure; the error page flag and the completion do.
    source = url;
    FakeContentLoading loading(started.id, true);
    if (content_loading) content_loading->Invoke(this, &loading);
    // The enum is passed on as the plain 32-bit number that the completion arguments report. With
    // http_status left at 0 no server answered; a value such as 503 stands for a server that did
    // answer.
    complete(started.id, false, static_cast<std::int32_t>(status), http_status);
  }
  // A navigation to `url` that commits and finishes loading.
  void load(const std::wstring& url) { navigate_through({url}); }
  // Holds 0 until the first start(), so no navigation started here has the id 0.
  UINT64 last_navigation_id = 0;

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** value) override {
    settings.AddRef();
    *value = &settings;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    *value = co_task_string(source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    // Only logged: no event is raised and the address stays the same. A test that wants the page
    // to arrive calls load or start afterwards.
    calls.push_back(std::wstring(L"navigate:") + uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    // The prefix differs from the one Navigate writes, so a test can tell an inline document from
    // an address.
    calls.push_back(std::wstring(L"navigate-string:") + html);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    navigation_starting = ComPtr<ICoreWebView2NavigationStartingEventHandler>::retain(handler);
    // Tokens are fixed numbers and some repeat across events, such as 1 and 5. That causes no
    // mix-up, because the view's remove_ methods answer E_NOTIMPL and nothing is looked up by
    // token.
    token->value = 4;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override {
    content_loading = ComPtr<ICoreWebView2ContentLoadingEventHandler>::retain(handler);
    token->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    navigation_completed = ComPtr<ICoreWebView2NavigationCompletedEventHandler>::retain(handler);
    token->value = 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                        EventRegistrationToken* token) override {
    frame_navigation_starting = ComPtr<ICoreWebView2NavigationStartingEventHandler>::retain(handler);
    token->value = 5;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler, EventRegistrationToken* token) override {
    script_dialog = ComPtr<ICoreWebView2ScriptDialogOpeningEventHandler>::retain(handler);
    token->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler, EventRegistrationToken* token) override {
    permission_requested = ComPtr<ICoreWebView2PermissionRequestedEventHandler>::retain(handler);
    token->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    process_failed = ComPtr<ICoreWebView2ProcessFailedEventHandler>::retain(handler);
    token->value = 5;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    // Logged at once, while the completion waits for confirm_scripts. The log can thus show that a
    // script was asked for before the first navigate entry, even when it has not been confirmed
    // yet.
    calls.push_back(std::wstring(L"script:") + script);
    script_added.push_back(ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::retain(handler));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    // Scripts, messages and navigations share one log, so a test can check their order relative to
    // each other and not only that each took place.
    calls.push_back(std::wstring(L"execute:") + script);
    script_executed.push_back(ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::retain(handler));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    calls.push_back(std::wstring(L"post:") + json);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    web_message = ComPtr<ICoreWebView2WebMessageReceivedEventHandler>::retain(handler);
    token->value = 3;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    new_window_requested = ComPtr<ICoreWebView2NewWindowRequestedEventHandler>::retain(handler);
    token->value = 6;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    // Added to the list instead of replacing an earlier handler; send_request calls each of them.
    web_resource_requested.push_back(ComPtr<ICoreWebView2WebResourceRequestedEventHandler>::retain(handler));
    token->value = 5;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) override {
    // The address pattern is kept for a test to compare, but send_request looks at the kind alone.
    // Repeated filters are kept as separate entries.
    resource_filters.emplace_back(uri, context);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    window_close_requested = ComPtr<ICoreWebView2WindowCloseRequestedEventHandler>::retain(handler);
    token->value = 7;
    return S_OK;
  }
  // ICoreWebView2_2 … _14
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
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler, EventRegistrationToken* token) override {
    // Declared by a later version of the view interface, so the backend gets here only through a
    // query that succeeded.
    download_starting = ComPtr<ICoreWebView2DownloadStartingEventHandler>::retain(handler);
    token->value = 1;
    return S_OK;
  }
  VELMOR_NOT_USED(remove_DownloadStarting(EventRegistrationToken))
  HRESULT STDMETHODCALLTYPE add_ClientCertificateRequested(IUnknown* handler, EventRegistrationToken* token) override {
    // Handed over untyped, as the declaration of ICoreWebView2_5 has it.
    client_certificate = ComPtr<IUnknown>::retain(handler).query<ICoreWebView2ClientCertificateRequestedEventHandler>();
    // The query turns the untyped pointer into the typed handler. An object that does not offer
    // that interface is refused with E_NOINTERFACE, and the token is then left unwritten.
    if (!client_certificate) return E_NOINTERFACE;
    token->value = 1;
    return S_OK;
  }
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
  HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(ICoreWebView2BasicAuthenticationRequestedEventHandler* handler, EventRegistrationToken* token) override {
    basic_authentication = ComPtr<ICoreWebView2BasicAuthenticationRequestedEventHandler>::retain(handler);
    token->value = 1;
    return S_OK;
  }
  VELMOR_NOT_USED(remove_BasicAuthenticationRequested(EventRegistrationToken))
  VELMOR_NOT_USED(CallDevToolsProtocolMethodForSession(LPCWSTR, LPCWSTR, LPCWSTR, IUnknown*))
  HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    // A test builds a FakeContextMenuRequested, passes it to this handler and then asks it what
    // the user would see or which command would run.
    context_menu_requested = ComPtr<ICoreWebView2ContextMenuRequestedEventHandler>::retain(handler);
    token->value = 8;
    return S_OK;
  }
  VELMOR_NOT_USED(remove_ContextMenuRequested(EventRegistrationToken))
  VELMOR_NOT_USED(add_StatusBarTextChanged(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_StatusBarTextChanged(EventRegistrationToken))
  VELMOR_NOT_USED(get_StatusBarText(LPWSTR*))
  VELMOR_NOT_USED(get_Profile(IUnknown**))
  HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(ICoreWebView2ServerCertificateErrorDetectedEventHandler* handler, EventRegistrationToken* token) override {
    certificate_error = ComPtr<ICoreWebView2ServerCertificateErrorDetectedEventHandler>::retain(handler);
    token->value = 1;
    return S_OK;
  }
  VELMOR_NOT_USED(remove_ServerCertificateErrorDetected(EventRegistrationToken))
  VELMOR_NOT_USED(ClearServerCertificateErrorActions(IUnknown*))
  // ICoreWebView2_15 … _18
  VELMOR_NOT_USED(add_FaviconChanged(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_FaviconChanged(EventRegistrationToken))
  VELMOR_NOT_USED(get_FaviconUri(LPWSTR*))
  VELMOR_NOT_USED(GetFavicon(std::int32_t, IUnknown*))
  VELMOR_NOT_USED(Print(IUnknown*, IUnknown*))
  VELMOR_NOT_USED(ShowPrintUI(std::int32_t))
  VELMOR_NOT_USED(PrintToPdfStream(IUnknown*, IUnknown*))
  VELMOR_NOT_USED(PostSharedBufferToScript(IUnknown*, std::int32_t, LPCWSTR))
  HRESULT STDMETHODCALLTYPE add_LaunchingExternalUriScheme(ICoreWebView2LaunchingExternalUriSchemeEventHandler* handler,
                                                           EventRegistrationToken* token) override {
    // Comes with the newest view interface offered here, so with newer_interfaces off the backend
    // has no way to subscribe.
    launching_external_uri_scheme = ComPtr<ICoreWebView2LaunchingExternalUriSchemeEventHandler>::retain(handler);
    token->value = 9;
    return S_OK;
  }
  VELMOR_NOT_USED(remove_LaunchingExternalUriScheme(EventRegistrationToken))
};

// One key event as the runtime reports it to the host.
// ICoreWebView2AcceleratorKeyPressedEventArgs: KeyEventLParam is "the LPARAM
// value that accompanied the window message" (WM_KEYDOWN / WM_SYSKEYDOWN),
// PhysicalKeyStatus the same LPARAM taken apart; Handled TRUE "prevents the
// WebView from performing the default action for this accelerator key".
class FakeAcceleratorKeyPressed final : public Fake<ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  FakeAcceleratorKeyPressed(KeyEventKind event_kind, UINT key, bool alt, bool repeat) : kind(event_kind), virtual_key(key) {
    // System keys are treated like plain ones for the state bits; only whether the key goes down
    // or up matters.
    const bool up = kind == KeyEventKind::kKeyUp || kind == KeyEventKind::kSystemKeyUp;
    // Each event stands for one key message. Holding a key is shown as several events with a count
    // of 1, not as one event with a higher count.
    status.repeat_count = 1;
    // The scan code follows the keyboard layout in use; a key without a translation gives 0.
    status.scan_code = MapVirtualKeyW(key, 0);  // MAPVK_VK_TO_VSC
    status.is_extended_key = FALSE;
    status.is_menu_key_down = alt ? TRUE : FALSE;
    // This is the state before the message: up for a first press, down for an auto-repeat and for
    // a release.
    status.was_key_down = (repeat || up) ? TRUE : FALSE;
    status.is_key_released = up ? TRUE : FALSE;
    // WM_KEYDOWN's lParam: repeat count, scan code, context code (Alt),
    // previous key state, transition state.
    const std::uint32_t bits = status.repeat_count | (status.scan_code << 16) | (alt ? 1u << 29 : 0u) |
                               (status.was_key_down ? 1u << 30 : 0u) | (up ? 1u << 31 : 0u);
    // The interface reports the value as a signed INT, so a release, with bit 31 set, reads as a
    // negative number.
    lparam = static_cast<INT>(bits);
  }
  KeyEventKind kind;
  UINT virtual_key;
  INT lparam = 0;
  PhysicalKeyStatus status{};
  // Each key event gets its own arguments object, so the answer to a press does not carry over to
  // its repeats or its release.
  BOOL handled = FALSE;

  HRESULT STDMETHODCALLTYPE get_KeyEventKind(KeyEventKind* value) override {
    *value = kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* value) override {
    *value = virtual_key;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* value) override {
    *value = lparam;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(PhysicalKeyStatus* value) override {
    *value = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
    *value = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
};

// A key as the user presses it.
struct KeyStroke {
  // A Windows virtual-key code: for a letter that is the upper-case character, such as 'R'. The
  // modifiers default to off, so {VK_F5} means F5 alone.
  UINT virtual_key;
  bool control = false;
  bool shift = false;
  bool alt = false;
};

// Every slot of ICoreWebView2Controller answering E_NOTIMPL, likewise.
template <class Interface>
class ControllerStub : public Fake<Interface> {
 public:
  // As with the view stub, a derived fake overrides the slots it takes part in, and slots of later
  // controller versions are left for it to fill.
  VELMOR_NOT_USED(get_IsVisible(BOOL*))
  VELMOR_NOT_USED(put_IsVisible(BOOL))
  VELMOR_NOT_USED(get_Bounds(RECT*))
  VELMOR_NOT_USED(put_Bounds(RECT))
  VELMOR_NOT_USED(get_ZoomFactor(double*))
  VELMOR_NOT_USED(put_ZoomFactor(double))
  VELMOR_NOT_USED(add_ZoomFactorChanged(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_ZoomFactorChanged(EventRegistrationToken))
  VELMOR_NOT_USED(SetBoundsAndZoomFactor(RECT, double))
  VELMOR_NOT_USED(MoveFocus(MoveFocusReason))
  VELMOR_NOT_USED(add_MoveFocusRequested(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_MoveFocusRequested(EventRegistrationToken))
  VELMOR_NOT_USED(add_GotFocus(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_GotFocus(EventRegistrationToken))
  VELMOR_NOT_USED(add_LostFocus(IUnknown*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_LostFocus(EventRegistrationToken))
  VELMOR_NOT_USED(add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler*, EventRegistrationToken*))
  VELMOR_NOT_USED(remove_AcceleratorKeyPressed(EventRegistrationToken))
  VELMOR_NOT_USED(get_ParentWindow(HWND*))
  VELMOR_NOT_USED(put_ParentWindow(HWND))
  VELMOR_NOT_USED(NotifyParentWindowPositionChanged())
  VELMOR_NOT_USED(Close())
  VELMOR_NOT_USED(get_CoreWebView2(ICoreWebView2**))
};

// Also ICoreWebView2Controller2 (the default background colour), unless
// `newer_interfaces` is off, as in runtimes before it existed.
class FakeController final : public ControllerStub<ICoreWebView2Controller2> {
 public:
  // A member by value, so the view lives exactly as long as its controller and get_CoreWebView2
  // returns the same one at each call.
  FakeWebView webview;
  // The whole history is kept rather than the last value, so a test can check how often and in
  // what order the backend made changes.
  std::vector<RECT> bounds;  // every put_Bounds
  std::vector<BOOL> visibility;  // every put_IsVisible
  std::vector<Color> backgrounds;  // every put_DefaultBackgroundColor
  // Separate from the switches of the same name on the view and its settings. A test that sets up
  // an old runtime throughout has to turn off all three.
  bool newer_interfaces = true;
  ComPtr<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerator_key_pressed;
  // Reloads the runtime did itself, for reload keys the host left to it.
  int browser_reloads = 0;
  int focus_moves = 0;
  int position_notices = 0;
  // Only recorded: after Close the view, its settings and its stored handlers still answer, so a
  // test can look at them after the backend has shut down.
  bool closed = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, ICoreWebView2Controller::iid) ||
        (newer_interfaces && IsEqualIID(riid, ICoreWebView2Controller2::iid))) {
      *object = static_cast<ICoreWebView2Controller2*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
    visibility.push_back(value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    bounds.push_back(value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason) override {
    // The reason given for the move is not kept, only how many times focus was moved.
    ++focus_moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++position_notices;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    closed = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** value) override {
    webview.AddRef();
    *value = &webview;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
    accelerator_key_pressed = ComPtr<ICoreWebView2AcceleratorKeyPressedEventHandler>::retain(handler);
    token->value = 10;
    return S_OK;
  }

  // The user presses `stroke` in the focused view, holds it for `repeats`
  // auto-repeats and lets go; whether each key-down (the press, then each
  // repeat) came back Handled. The ICoreWebView2Controller reference,
  // add_AcceleratorKeyPressed: raised for a key "pressed or released while
  // the WebView is focused" when Ctrl or Alt is held or the key maps to no
  // character; "Auto-repeated key events caused by holding the key down also
  // triggers this event". With Alt held the message is WM_SYSKEYDOWN
  // (SYSTEM_KEY_DOWN). The modifiers are in the thread's key state
  // (GetKeyState) while the event runs, as on the window's own thread.
  std::vector<bool> press(const KeyStroke& stroke, int repeats = 0) {
    BYTE saved[256] = {};
    // The thread's real key state is saved here and put back at the end, so a simulated press does
    // not leave keys down for the next test.
    GetKeyboardState(saved);
    // Starts with every key up instead of a copy of the saved state, so a key that is really held
    // during the run does not reach the handler.
    BYTE state[256] = {};
    const auto hold = [&state](std::initializer_list<int> keys, bool down) {
      // 0x80 sets the high bit, which marks a key as down in this table.
      for (const int key : keys) state[key] = down ? 0x80 : 0;
    };
    // The general and the left-hand code are set together, because a handler may ask GetKeyState
    // for either. The right-hand keys stay up.
    hold({VK_CONTROL, VK_LCONTROL}, stroke.control);
    hold({VK_SHIFT, VK_LSHIFT}, stroke.shift);
    hold({VK_MENU, VK_LMENU}, stroke.alt);
    // Set after the modifiers, so that a stroke whose key is itself a modifier is not cleared by
    // the lines above. The code indexes a table of 256 entries, so it has to be below 256.
    state[stroke.virtual_key] = 0x80;
    SetKeyboardState(state);
    std::vector<bool> handled;
    const KeyEventKind down = stroke.alt ? KeyEventKind::kSystemKeyDown : KeyEventKind::kKeyDown;
    // The first pass is the press and the later ones are auto-repeats. With repeats at 2 the loop
    // runs for 0, 1 and 2 and the result has three entries; with 0 it has one.
    for (int i = 0; i <= repeats; ++i) {
      FakeAcceleratorKeyPressed args(down, stroke.virtual_key, stroke.alt, i > 0);
      if (accelerator_key_pressed) accelerator_key_pressed->Invoke(this, &args);
      // Without a registered handler the arguments keep FALSE, so the result is false and a reload
      // key falls through to the runtime.
      handled.push_back(args.handled != FALSE);
      // Counted for each key-down: holding F5 through two repeats that the host ignores adds 3. A
      // host that handles the press but not the repeats still gets a reload for every repeat.
      if (args.handled == FALSE && reloads(stroke)) ++browser_reloads;
    }
    // The key goes up before the release event while the modifiers stay down, so a handler that
    // reads the key state then finds, say, Ctrl held and R released.
    state[stroke.virtual_key] = 0;
    SetKeyboardState(state);
    FakeAcceleratorKeyPressed release(stroke.alt ? KeyEventKind::kSystemKeyUp : KeyEventKind::kKeyUp,
                                      stroke.virtual_key, stroke.alt, false);
    // The answer to the release is not reported: the returned list covers key-downs only.
    if (accelerator_key_pressed) accelerator_key_pressed->Invoke(this, &release);
    SetKeyboardState(saved);
    return handled;
  }
  // The runtime's reload keys while its browser keys are on. The
  // ICoreWebView2Settings3 reference, AreBrowserAcceleratorKeysEnabled:
  // "Ctrl-R and F5 for Reload"; with Shift or Ctrl+F5 (Ctrl+Shift+R), the
  // same reload bypassing the cache, as in the browser it is built from.
  bool reloads(const KeyStroke& stroke) const {
    // The comparison is true only for a setting that was written as FALSE, so one that was never
    // written counts as on. Alt rules out both reload keys.
    if (webview.settings.browser_accelerator_keys == std::optional<BOOL>(FALSE) || stroke.alt) return false;
    if (stroke.virtual_key == VK_F5) return true;
    // Shift is not tested, so Ctrl+R and Ctrl+Shift+R both count, while R alone does not.
    return stroke.virtual_key == 'R' && stroke.control;
  }
  VELMOR_NOT_USED(get_DefaultBackgroundColor(Color*))
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color value) override {
    // Belongs to the second controller interface, so the backend has to query for that one before
    // it can set a colour.
    backgrounds.push_back(value);
    return S_OK;
  }
};

class FakeEnvironment final : public Fake<ICoreWebView2Environment> {
 public:
  // Serves the first creation request only; views asked for later get controllers of their own in
  // later_controllers.
  FakeController controller;
  // Also marks whether the first view has been asked for: null means not yet. The first request
  // therefore needs a real window, or the next one would be taken for the first again.
  HWND parent = nullptr;
  // Read when the handler is invoked, so with defer on a test can still change it between the
  // request and complete(). A failure code makes the handler receive a null controller.
  HRESULT creation_result = S_OK;  // what the controller handler is given
  // Off: completes at once. On: waits for complete(), as the real engine
  // does; the backend must cope with either order.
  bool defer = false;
  // Holds the first request's handler from the moment of the request until complete() takes it.
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> pending;

  // The views made after the first one in this environment (windows a
  // page asked for), in order; each completes at once.
  std::vector<std::unique_ptr<FakeController>> later_controllers;
  // Filled side by side with later_controllers, so the same index gives a view and the window it
  // was made for.
  std::vector<HWND> later_parents;
  HRESULT later_creation_result = S_OK;  // what their handlers are given

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent_window, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (parent != nullptr) {
      // Recorded before the handler runs, so a test can find the window even if the handler fails.
      // A creation that is set to fail still adds an entry to both lists, but its controller is
      // not handed over.
      later_parents.push_back(parent_window);
      later_controllers.push_back(std::make_unique<FakeController>());
      // The handler runs inside this call, so the backend gets its controller before its own
      // creation request has returned. On failure it gets null with the error code.
      handler->Invoke(later_creation_result, SUCCEEDED(later_creation_result) ? later_controllers.back().get() : nullptr);
      return S_OK;
    }
    // Set before the handler can run, so a window the backend asks for from inside that handler
    // takes the path for later views above.
    parent = parent_window;
    // Stored even when nothing is deferred, so that complete() is the one place that reports the
    // first view.
    pending = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(handler);
    if (!defer) complete();
    return S_OK;
  }
  void complete() {
    // The local keeps the handler alive for the length of the call. With no request waiting there
    // is nothing to invoke.
    auto handler = std::move(pending);
    if (handler) handler->Invoke(creation_result, SUCCEEDED(creation_result) ? &controller : nullptr);
  }
  // Every response the shell made, in order (kept: fakes are never freed).
  std::deque<FakeWebResourceResponse> responses;
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int status, LPCWSTR, LPCWSTR,
                                                      ICoreWebView2WebResourceResponse** value) override {
    // A deque grows at its end without moving what it already holds, so responses given to the
    // backend keep their addresses. The body, reason and headers passed in are dropped, and only
    // the status can be checked later.
    FakeWebResourceResponse& response = responses.emplace_back(status);
    response.AddRef();
    *value = &response;
    return S_OK;
  }
  VELMOR_NOT_USED(get_BrowserVersionString(LPWSTR*))
  // Who watches for a runtime update (removed: empty again).
  ComPtr<IUnknown> newer_version_watcher;
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown* handler, EventRegistrationToken* token) override {
    // Only stored: a test that wants to announce an update invokes it itself, after querying for
    // the handler interface it needs.
    newer_version_watcher = ComPtr<IUnknown>::retain(handler);
    token->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
    // The token is not compared, since at most one watcher is held; any removal clears it.
    newer_version_watcher.reset();
    return S_OK;
  }
};

#undef VELMOR_NOT_USED

}  // namespace velmor::wine_test

#pragma GCC diagnostic pop
