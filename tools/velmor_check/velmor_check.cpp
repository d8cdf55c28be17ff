// VelmorCheck: checks, on the machine it runs on, that the WebView2 runtime
// does what Velmor relies on, through the same backend code (finding the
// runtime, creating the environment, our own interface declarations).
// Run with no arguments; one line per step, "ok" or
// "failed: <HRESULT> <text>"; exit status 0 only when every step passed.
// Lines named "report: ..." print what the runtime did (its events in
// order, their values) for whoever reads the output; they fail only when a
// call the check makes fails.
//
// The runtime is looked for as Velmor.exe looks for it, administrator
// policies for Velmor.exe included. The profile is a temporary folder,
// removed at the end; the view lives in a window that is never shown.

// Before windows.h, which would bring in the old Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/platform/win/text.h"
#include "shell/webview2/navigation_tracker.h"
#include "shell/webview2/runtime.h"
#include "shell/webview2/com.h"
#include "shell/webview2/webview2_api.h"
#include "tools/velmor_check/check_page.h"

namespace {

using namespace shell::webview2;
using shell::win::to_utf16;
using shell::win::to_utf8;
namespace page = velmor::check;

// The limit for one wait, not for a whole step: navigate_and_wait() waits twice, so a navigation
// can take up to 60 seconds. report_load() repeats the figure as "30 s" in its text, so change
// both together.
constexpr DWORD kStepTimeoutMs = 30000;
// Shared by the main window and the pop-up's window. Only create_controller() registers it, so the
// pop-up code depends on that step having run.
constexpr wchar_t kWindowClass[] = L"VelmorCheckWindow";

// Prints one step's line.
class Report {
 public:
  // Returns true, as failed() returns false, so that a step can end with "return report_.ok(...)"
  // and pass its outcome on to run(). The flush gets the line out even if a later step hangs or
  // crashes.
  bool ok(const char* step, const std::string& detail = {}) {
    std::printf("%-38s ok%s%s\n", step, detail.empty() ? "" : "  ", detail.c_str());
    std::fflush(stdout);
    ++passed_;
    return true;
  }
  bool failed(const char* step, HRESULT hr, const std::string& text) {
    // The cast makes the signed HRESULT fit %08lX; E_FAIL, for example, prints as 0x80004005.
    std::printf("%-38s failed: 0x%08lX %s\n", step, static_cast<unsigned long>(hr), text.c_str());
    std::fflush(stdout);
    ++failed_;
    return false;
  }
  // What the runtime did, as seen; counted as passed.
  bool observed(const char* step, const std::string& what) {
    std::printf("%-38s report: %s\n", step, what.c_str());
    std::fflush(stdout);
    ++passed_;
    return true;
  }
  void not_run(const char* step) {
    std::printf("%-38s not run\n", step);
    // A skipped step counts with the failures, so the exit status cannot be 0 when something was
    // left out.
    ++failed_;
  }
  int passed() const { return passed_; }
  int failed_count() const { return failed_; }

 private:
  int passed_ = 0;
  int failed_ = 0;
};

// Handles messages until `done` or the time is up.
bool pump_until(const std::function<bool()>& done, DWORD timeout_ms = kStepTimeoutMs) {
  // The 64-bit tick count is used because the 32-bit one wraps after about 49.7 days, which would
  // upset the comparison with the deadline.
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  // The condition is tested before the first wait, so something that has already happened returns
  // at once, even with no time left.
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    // No handles are waited on, only new input for this thread. The remaining time cannot be zero
    // or negative here, because the check above has just returned in that case.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    MSG message;
    // WebView2 delivers its callbacks through this thread's messages, so without this loop no
    // handler in the program would run. It empties the queue completely, because the wait above
    // does not wake for messages that were already there and had been looked at.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

// A fresh folder under %TEMP%, removed (with what the engine left in it)
// at the end.
std::wstring make_temporary_profile() {
  wchar_t base[MAX_PATH] = {};
  if (GetTempPathW(MAX_PATH, base) == 0) return {};
  // GetTempPathW ends its result with a backslash, so the name is appended directly. Process id
  // 4321 at tick 987654 gives VelmorCheck-4321-987654.
  const std::wstring folder = std::wstring(base) + L"VelmorCheck-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64());
  // CreateDirectoryW fails for a folder that already exists, so an older folder is never taken
  // over and later deleted. An empty string tells the caller that nothing was made.
  return CreateDirectoryW(folder.c_str(), nullptr) ? folder : std::wstring();
}

// Deletes depth first, since RemoveDirectoryW takes only empty folders. Results for single
// children are not looked at: a child that stays makes the removal of its parent fail, and that is
// what the caller sees. The folder must not be empty, as the pattern would then start at the
// drive's root; run() calls close() only once profile_ is set.
bool remove_tree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      // Following ".." would climb out of the folder and delete its neighbours. In a do-while
      // loop, continue still evaluates the condition, so the next entry is fetched.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = folder + L"\\" + name;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        remove_tree(child);
      } else {
        // DeleteFileW refuses read-only files, so the attributes are reset first.
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  // A folder that is already gone counts as removed, which lets close() call this again after a
  // partial success.
  return RemoveDirectoryW(folder.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

std::string text_of(HRESULT hr) { return shell::win::system_message(static_cast<DWORD>(hr)); }

// What the view reported, kept for the steps to wait on.
struct Observed {
  // The id is what ties a start to its End; addresses would not do, as the same page is loaded
  // more than once.
  struct Start {
    UINT64 id;
    std::wstring uri;
  };
  struct End {
    UINT64 id;
    BOOL success;
    std::int32_t status;
  };
  // Every view event the report lines print, in the order it came.
  std::vector<std::string> events;
  // These lists only grow, so a size noted before an action is the index of the first entry that
  // came after it. The steps rely on this to tell their own events from earlier ones.
  std::vector<Start> starts;
  std::vector<End> ends;
  // Filled together with message_sources, so the same index in both lists belongs to the same
  // message.
  std::vector<std::wstring> messages;
  std::vector<std::wstring> message_sources;
  // Counts answers given with status 200 only; the 404 page, held requests and loopback requests
  // are left out.
  int pages_served = 0;

  // Gives nothing while the navigation is still running, which makes it usable as a wait
  // condition. The result is a copy, so later growth of the list does not affect it.
  std::optional<End> end_of(UINT64 id) const {
    for (const End& end : ends) {
      if (end.id == id) return end;
    }
    return std::nullopt;
  }
};

// One run of the check. The steps share their state through the members: each builds on what
// earlier ones created, prints its own single line and returns whether the next may start. The
// event handlers write into observed_ and popup_, and the steps read them while pumping messages.
// All of it happens on one thread, so there are no locks.
class Check {
 public:
  int run();

 private:
  bool find();
  bool create_environment();
  bool create_controller();
  bool add_script();
  bool load_page();
  bool cancel_foreign();
  bool round_trip_message();
  bool run_script();
  bool string_document();
  bool report_error_answer();
  bool report_stopped_page();
  bool report_cancelled_loopback();
  bool report_beforeunload();
  bool report_popup();
  bool report_context_menu();
  bool close();

  HRESULT subscribe();
  HRESULT answer_request(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT hand_over_popup(ICoreWebView2NewWindowRequestedEventArgs* args);
  // The events seen since `mark`, joined by " then ".
  std::string events_since(std::size_t mark) const;
  std::string report_load(const wchar_t* address);
  // Navigates with `start` and waits for that navigation to end; the id of
  // the navigation that started after it, or nothing.
  std::optional<Observed::End> navigate_and_wait(const std::function<HRESULT()>& start, HRESULT& call_result,
                                                 std::wstring* started_uri = nullptr);

  Report report_;
  // Empty until find() succeeds. run() looks at this and profile_ to decide whether there is
  // anything to close.
  std::optional<Runtime> runtime_;
  std::wstring profile_;
  // Parent of the main view, so close() destroys it only after the controller has been closed and
  // released.
  HWND window_ = nullptr;
  // Needed beyond its own step: answer_request() makes responses with it and hand_over_popup()
  // makes the second controller.
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  Observed observed_;

  // Navigations that start with this are cancelled in NavigationStarting.
  std::wstring cancel_prefix_;
  // Requests under this are counted and left unanswered.
  std::wstring loopback_prefix_;
  int loopback_requests_ = 0;
  // The stopped page's image request, held open until the page has ended.
  ComPtr<ICoreWebView2Deferral> held_request_;
  // Script dialogs are accepted only when this is set.
  bool accept_dialogs_ = false;

  // The pop-up's view, made when the page asks for a window.
  struct Popup {
    // Set only while report_popup() is at work; at other times a request for a window is marked as
    // handled and gets none.
    bool armed = false;
    bool requested = false;
    // Set once the outcome is known, whether good or bad; until then result says nothing.
    bool settled = false;
    HRESULT result = S_OK;
    std::wstring uri;
    BOOL user_initiated = FALSE;
    std::vector<std::wstring> requests;
  };
  Popup popup_;
  // These three are members rather than locals because the second controller may arrive after
  // report_popup() has stopped waiting; close() then cleans them up.
  HWND popup_window_ = nullptr;
  ComPtr<ICoreWebView2Controller> popup_controller_;
  ComPtr<ICoreWebView2> popup_view_;
};

// COREWEBVIEW2_WEB_ERROR_STATUS by name, for the report lines.
const char* web_error_name(std::int32_t status) {
  // The position in the table is the status value, so entries must not be reordered or left out.
  // Index 14 is OPERATION_CANCELED, the value cancel_foreign() insists on.
  static constexpr const char* kNames[] = {"UNKNOWN",
                                           "CERTIFICATE_COMMON_NAME_IS_INCORRECT",
                                           "CERTIFICATE_EXPIRED",
                                           "CLIENT_CERTIFICATE_CONTAINS_ERRORS",
                                           "CERTIFICATE_REVOKED",
                                           "CERTIFICATE_IS_INVALID",
                                           "SERVER_UNREACHABLE",
                                           "TIMEOUT",
                                           "ERROR_HTTP_INVALID_SERVER_RESPONSE",
                                           "CONNECTION_ABORTED",
                                           "CONNECTION_RESET",
                                           "DISCONNECTED",
                                           "CANNOT_CONNECT",
                                           "HOST_NAME_NOT_RESOLVED",
                                           "OPERATION_CANCELED",
                                           "REDIRECT_FAILED",
                                           "UNEXPECTED_ERROR",
                                           "VALID_AUTHENTICATION_CREDENTIALS_REQUIRED",
                                           "VALID_PROXY_AUTHENTICATION_CREDENTIALS_REQUIRED"};
  // The negative check has to come before the cast, which would turn -1 into a huge index. The 19
  // names cover 0 to 18; a status added by a newer runtime prints as "?".
  if (status < 0 || static_cast<std::size_t>(status) >= std::size(kNames)) return "?";
  return kNames[status];
}

// Long addresses (data: URLs) cut for the report line.
std::string shortened(const wchar_t* uri) {
  std::string text = to_utf8(uri);
  // The limit counts UTF-8 bytes: 60 stay as they are, 61 become the first 60 plus three dots.
  return text.size() > 60 ? text.substr(0, 60) + "..." : text;
}

bool Check::find() {
  constexpr const char* kStep = "find the WebView2 runtime";
  HRESULT failure = S_OK;
  // As Velmor.exe: its administrator policies apply here too.
  auto found = find_runtime(default_runtime_search(L"Velmor.exe"), &failure);
  // The error must be dealt with first; the next line moves the value out of found, after which
  // found is not used again.
  if (!found) return report_.failed(kStep, failure, found.error().message);
  runtime_.emplace(std::move(found).value());
  const std::wstring version = runtime_->version().empty() ? L"unknown" : runtime_->version();
  return report_.ok(kStep, "version " + to_utf8(version) + " in " + to_utf8(runtime_->folder()) + " (" +
                               runtime_->chosen_by() + ")");
}

bool Check::create_environment() {
  constexpr const char* kStep = "create an environment";
  // Stored in the member before anything else can fail, so that close() removes the folder even
  // when no environment comes of it.
  profile_ = make_temporary_profile();
  if (profile_.empty()) return report_.failed(kStep, HRESULT_FROM_WIN32(GetLastError()), "cannot make a temporary profile");
  std::optional<HRESULT> result;
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](HRESULT error, ICoreWebView2Environment* environment) {
        result = error;
        // The pointer is only lent for the duration of the callback, so a reference of our own is
        // taken to keep the environment.
        if (SUCCEEDED(error) && environment != nullptr) environment_ = ComPtr<ICoreWebView2Environment>::retain(environment);
        return S_OK;
      });
  if (!handler) return report_.failed(kStep, E_OUTOFMEMORY, text_of(E_OUTOFMEMORY));
  // Failure can show in two places: here when the request is not even accepted, and later in the
  // handler's error argument. Both are checked.
  if (const HRESULT hr = runtime_->create_environment(profile_.c_str(), handler.get()); FAILED(hr)) {
    return report_.failed(kStep, hr, text_of(hr));
  }
  // The optional tells "not answered yet" from an answer of S_OK, which a plain HRESULT starting
  // at S_OK could not do.
  if (!pump_until([&] { return result.has_value(); })) return report_.failed(kStep, HRESULT_FROM_WIN32(ERROR_TIMEOUT), "no answer");
  if (FAILED(*result) || !environment_) {
    // A success code without an object is turned into E_POINTER, so that a failed line never shows
    // a success value.
    const HRESULT hr = FAILED(*result) ? *result : E_POINTER;
    return report_.failed(kStep, hr, text_of(hr));
  }
  std::string detail = "profile " + to_utf8(profile_);
  CoTaskString version;
  // The version is only extra detail; if it cannot be read, the step still passes without it.
  if (SUCCEEDED(environment_->get_BrowserVersionString(version.put()))) {
    detail += ", engine " + to_utf8(version.get());
  }
  // An override can name a different user data folder than the temporary one, so the line mentions
  // it for the reader.
  if (const auto& data = runtime_->user_data_override()) {
    detail += ", but UserDataFolder " + override_origin_text(data->origin, L"WEBVIEW2_USER_DATA_FOLDER") + " names " +
              to_utf8(data->value);
  }
  return report_.ok(kStep, detail);
}

bool Check::create_controller() {
  constexpr const char* kStep = "create a view in a hidden window";
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  // The default procedure is enough, because the check learns everything through the WebView2
  // event handlers, not through window messages of its own.
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kWindowClass;
  RegisterClassExW(&window_class);
  // Never shown (no WS_VISIBLE, no ShowWindow).
  window_ = CreateWindowExW(0, kWindowClass, L"VelmorCheck", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 800,
                            600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // RegisterClassExW's result is not tested above; a missing class makes the window creation fail,
  // and that is reported here.
  if (window_ == nullptr) return report_.failed(kStep, HRESULT_FROM_WIN32(GetLastError()), "cannot make the window");
  std::optional<HRESULT> result;
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [&](HRESULT error, ICoreWebView2Controller* controller) {
        result = error;
        if (SUCCEEDED(error) && controller != nullptr) controller_ = ComPtr<ICoreWebView2Controller>::retain(controller);
        return S_OK;
      });
  if (!handler) return report_.failed(kStep, E_OUTOFMEMORY, text_of(E_OUTOFMEMORY));
  // The view belongs to the window given here. The answer comes later through the handler, just as
  // for the environment.
  if (const HRESULT hr = environment_->CreateCoreWebView2Controller(window_, handler.get()); FAILED(hr)) {
    return report_.failed(kStep, hr, text_of(hr));
  }
  if (!pump_until([&] { return result.has_value(); })) return report_.failed(kStep, HRESULT_FROM_WIN32(ERROR_TIMEOUT), "no answer");
  if (FAILED(*result) || !controller_) {
    const HRESULT hr = FAILED(*result) ? *result : E_POINTER;
    return report_.failed(kStep, hr, text_of(hr));
  }
  HRESULT hr = controller_->get_CoreWebView2(webview_.put());
  if (SUCCEEDED(hr) && !webview_) hr = E_POINTER;
  if (FAILED(hr)) return report_.failed(kStep, hr, "cannot reach the view: " + text_of(hr));
  // 800 x 600 is the outer size, so the view is given the client area, which is smaller by the
  // frame and the title bar.
  RECT bounds{};
  GetClientRect(window_, &bounds);
  if (hr = controller_->put_Bounds(bounds); FAILED(hr)) return report_.failed(kStep, hr, "put_Bounds: " + text_of(hr));
  // Done before any navigation, because navigate_and_wait() finds its navigation only through the
  // events these handlers record.
  if (hr = subscribe(); FAILED(hr)) return report_.failed(kStep, hr, "cannot subscribe to the view's events: " + text_of(hr));
  return report_.ok(kStep);
}

// Makes all handlers first and checks them in one place, then attaches them in a chain where the
// first failure skips the rest and is returned. The handlers hold a plain this, so the Check must
// outlive the view. One token variable serves all, as none of these handlers is removed singly;
// they go when the view does.
HRESULT Check::subscribe() {
  EventRegistrationToken token{};
  auto starting = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        if (args == nullptr) return S_OK;
        CoTaskString uri;
        UINT64 id = 0;
        // An event that cannot be read is dropped rather than reported; the step waiting for it
        // then runs into its timeout.
        if (FAILED(args->get_Uri(uri.put())) || FAILED(args->get_NavigationId(&id))) return S_OK;
        // Recorded before the decision to cancel, because cancelled navigations must appear in the
        // list too: cancel_foreign() and report_cancelled_loopback() wait for them.
        observed_.starts.push_back({id, uri.get()});
        observed_.events.push_back("NavigationStarting(" + shortened(uri.get()) + ")");
        // The guard's way: a foreign host is cancelled before it loads.
        const std::wstring address = uri.get();
        // rfind with position 0 can match only at the start, so this is a prefix test. An empty
        // cancel_prefix_ would match every address, hence the check before it.
        if (address.rfind(page::kForeignAddress, 0) == 0 ||
            (!cancel_prefix_.empty() && address.rfind(cancel_prefix_, 0) == 0)) {
          return args->put_Cancel(TRUE);
        }
        return S_OK;
      });
  auto completed = make_handler<ICoreWebView2NavigationCompletedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        Observed::End end{};
        if (args == nullptr || FAILED(args->get_NavigationId(&end.id)) || FAILED(args->get_IsSuccess(&end.success)) ||
            FAILED(args->get_WebErrorStatus(&end.status))) {
          return S_OK;
        }
        observed_.ends.push_back(end);
        // The answer's HTTP status, where the runtime gives it.
        std::string http = "n/a";
        // HttpStatusCode belongs to a newer interface. On a runtime without it the query gives an
        // empty pointer and the line shows "n/a" instead of failing.
        const auto args2 = ComPtr<ICoreWebView2NavigationCompletedEventArgs>::retain(args)
                               .query<ICoreWebView2NavigationCompletedEventArgs2>();
        if (int code = 0; args2 && SUCCEEDED(args2->get_HttpStatusCode(&code))) http = std::to_string(code);
        observed_.events.push_back("NavigationCompleted(IsSuccess=" + std::to_string(end.success) +
                                   ", WebErrorStatus=" + std::to_string(end.status) + " " + web_error_name(end.status) +
                                   ", HttpStatusCode=" + http + ")");
        return S_OK;
      });
  auto loading = make_handler<ICoreWebView2ContentLoadingEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
        BOOL error_page = FALSE;
        // Only whether the content is an error page is recorded, which lets a report show if a 404
        // with a body counts as one.
        if (args == nullptr || FAILED(args->get_IsErrorPage(&error_page))) return S_OK;
        observed_.events.push_back("ContentLoading(IsErrorPage=" + std::to_string(error_page) + ")");
        return S_OK;
      });
  auto dialog = make_handler<ICoreWebView2ScriptDialogOpeningEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
        ScriptDialogKind kind = ScriptDialogKind::kAlert;
        if (args == nullptr || FAILED(args->get_Kind(&kind))) return S_OK;
        observed_.events.push_back("ScriptDialogOpening(kind=" + std::to_string(static_cast<int>(kind)) + ")");
        // Returning without Accept answers "no" (stay, cancel).
        return accept_dialogs_ ? args->Accept() : S_OK;
      });
  auto window = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        if (args == nullptr) return S_OK;
        // The check opens no window of its own accord.
        if (!popup_.armed) return args->put_Handled(TRUE);
        // From here on the outcome is kept in popup_, where report_popup() waits for it.
        return hand_over_popup(args);
      });
  auto message = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        CoTaskString text;
        CoTaskString source;
        // TryGetWebMessageAsString fails for a message that is not a string; such messages are
        // ignored. Both values are read before either is stored, which keeps the two lists the
        // same length.
        if (args == nullptr || FAILED(args->TryGetWebMessageAsString(text.put())) || FAILED(args->get_Source(source.put()))) {
          return S_OK;
        }
        observed_.messages.emplace_back(text.get());
        observed_.message_sources.emplace_back(source.get());
        return S_OK;
      });
  auto resource = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return args == nullptr ? S_OK : answer_request(args);
      });
  if (!starting || !completed || !message || !resource || !loading || !dialog || !window) return E_OUTOFMEMORY;
  HRESULT hr = webview_->add_NavigationStarting(starting.get(), &token);
  if (SUCCEEDED(hr)) hr = webview_->add_NavigationCompleted(completed.get(), &token);
  if (SUCCEEDED(hr)) hr = webview_->add_ContentLoading(loading.get(), &token);
  if (SUCCEEDED(hr)) hr = webview_->add_ScriptDialogOpening(dialog.get(), &token);
  if (SUCCEEDED(hr)) hr = webview_->add_NewWindowRequested(window.get(), &token);
  if (SUCCEEDED(hr)) hr = webview_->add_WebMessageReceived(message.get(), &token);
  if (SUCCEEDED(hr)) hr = webview_->add_WebResourceRequested(resource.get(), &token);
  // WebResourceRequested is raised only for addresses that match a filter. Without this one the
  // page's made-up host would go to the network and fail to resolve.
  if (SUCCEEDED(hr)) hr = webview_->AddWebResourceRequestedFilter(page::kPageFilter, WebResourceContext::kAll);
  return hr;
}

// A page from memory by its address: the check's own page unless the
// address names another.
HRESULT Check::answer_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  CoTaskString uri;
  // The request's address is read only once the request is known to exist. A success code with no
  // request ends up as E_POINTER.
  if (HRESULT hr = args->get_Request(request.put()); FAILED(hr) || !request || FAILED(hr = request->get_Uri(uri.put()))) {
    return FAILED(hr) ? hr : E_POINTER;
  }
  const std::wstring address = uri.get();
  // Must come before the default page below, which would otherwise answer the request from memory.
  // Returning without a response lets the request go on to the network, where the check's own
  // listener would see it.
  if (!loopback_prefix_.empty() && address.rfind(loopback_prefix_, 0) == 0) {
    ++loopback_requests_;
    return S_OK;
  }
  // Keeping the deferral leaves the request pending: the image neither loads nor fails until
  // report_stopped_page() completes it.
  if (address == page::kHeldAddress) return args->GetDeferral(held_request_.put());
  int status = 200;
  const wchar_t* reason = L"OK";
  // The view is built from a C string, so its size leaves out the terminator and no zero byte is
  // sent with the page.
  std::string_view body = page::kPageHtml;
  if (address == page::kMissingAddress) {
    status = 404;
    reason = L"Not Found";
    body = page::kMissingHtml;
  } else if (address == page::kStoppedAddress) {
    body = page::kStoppedHtml;
  } else if (address == page::kLeaveAddress) {
    body = page::kLeaveHtml;
  }
  // SHCreateMemStream copies the bytes and returns a reference that is already ours, so it is
  // adopted without adding another.
  ComPtr<IStream> stream = ComPtr<IStream>::adopt(
      SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
  if (!stream) return E_OUTOFMEMORY;
  ComPtr<ICoreWebView2WebResourceResponse> response;
  HRESULT hr = environment_->CreateWebResourceResponse(stream.get(), status, reason,
                                                       L"Content-Type: text/html; charset=utf-8", response.put());
  if (SUCCEEDED(hr)) hr = args->put_Response(response.get());
  // Counted only when the response was accepted, so load_page() can take a nonzero count as proof
  // that the page came from here.
  if (SUCCEEDED(hr) && status == 200) ++observed_.pages_served;
  return hr;
}

// The mark is the size of the list noted before an action. If nothing has happened since, the
// result is empty; with two events it reads "first then second".
std::string Check::events_since(std::size_t mark) const {
  std::string text;
  for (std::size_t i = mark; i < observed_.events.size(); ++i) {
    if (!text.empty()) text += " then ";
    text += observed_.events[i];
  }
  return text;
}

bool Check::add_script() {
  constexpr const char* kStep = "add a document-start script";
  std::optional<HRESULT> result;
  auto handler = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      [&](HRESULT error, LPCWSTR) {
        result = error;
        return S_OK;
      });
  if (!handler) return report_.failed(kStep, E_OUTOFMEMORY, text_of(E_OUTOFMEMORY));
  // Applies only to documents created from now on, so this has to come before load_page(). The
  // message and script steps need what it leaves in the page.
  if (const HRESULT hr = webview_->AddScriptToExecuteOnDocumentCreated(page::kDocumentStartScript, handler.get());
      FAILED(hr)) {
    return report_.failed(kStep, hr, text_of(hr));
  }
  if (!pump_until([&] { return result.has_value(); })) return report_.failed(kStep, HRESULT_FROM_WIN32(ERROR_TIMEOUT), "no answer");
  if (FAILED(*result)) return report_.failed(kStep, *result, text_of(*result));
  return report_.ok(kStep);
}

// Takes the first navigation that starts after the call and then waits for the end with the same
// id, so that a late end of an earlier navigation is not mistaken for this one. Nothing is
// returned both when the call fails and when time runs out; call_result tells the two apart.
std::optional<Observed::End> Check::navigate_and_wait(const std::function<HRESULT()>& start, HRESULT& call_result,
                                                      std::wstring* started_uri) {
  // Noted before the call, since the start event may already arrive while start() is running.
  const std::size_t starts_before = observed_.starts.size();
  call_result = start();
  if (FAILED(call_result)) return std::nullopt;
  if (!pump_until([&] { return observed_.starts.size() > starts_before; })) return std::nullopt;
  // A copy, because more starts may arrive during the next wait and move the list's elements.
  const Observed::Start started = observed_.starts[starts_before];
  // Set before the second wait, so the caller has the address even if the navigation never ends.
  if (started_uri != nullptr) *started_uri = started.uri;
  if (!pump_until([&] { return observed_.end_of(started.id).has_value(); })) return std::nullopt;
  return observed_.end_of(started.id);
}

bool Check::load_page() {
  constexpr const char* kStep = "load a page served from memory";
  HRESULT call = S_OK;
  const auto end = navigate_and_wait([this] { return webview_->Navigate(page::kPageAddress); }, call);
  if (FAILED(call)) return report_.failed(kStep, call, "Navigate: " + text_of(call));
  if (!end) return report_.failed(kStep, HRESULT_FROM_WIN32(ERROR_TIMEOUT), "the navigation did not end");
  if (!end->success) {
    return report_.failed(kStep, E_FAIL, "the navigation failed (web error status " + std::to_string(end->status) + ")");
  }
  // The count runs over the whole check, but this is the first load, so anything above zero stems
  // from it.
  if (observed_.pages_served == 0) return report_.failed(kStep, E_FAIL, "the page was not asked for through WebResourceRequested");
  return report_.ok(kStep);
}

bool Check::cancel_foreign() {
  constexpr const char* kStep = "cancel a navigation to a foreign host";
  HRESULT call = S_OK;
  std::wstring uri;
  // The cancelling is done by the NavigationStarting handler, which knows kForeignAddress; this
  // step only looks at what comes of it.
  const auto end = navigate_and_wait([this] { return webview_->Navigate(page::kForeignAddress); }, call, &uri);
  if (FAILED(call)) return report_.failed(kStep, call, "Navigate: " + text_of(call));
  if (!end) return report_.failed(kStep, HRESULT_FROM_WIN32(ERROR_TIMEOUT), "no NavigationStarting and end for it");
  if (uri.rfind(page::kForeignAddress, 0) != 0) return report_.failed(kStep, E_FAIL, "NavigationStarting showed " + to_utf8(uri));
  // Cancelled navigations still complete, unsuccessfully.
  if (end->success || end->status != 14) {
    return report_.failed(kStep, E_FAIL, "it ended with success " + std::to_string(end->success) + ", web error status " +
                                             std::to_string(end->status) + " (expected 14, cancelled)");
  }
  CoTaskString source;
  if (const HRESULT hr = webview_->get_Source(source.put()); FAILED(hr)) return report_.failed(kStep, hr, text_of(hr));
  // A cancelled navigation must leave the view where load_page() put it. The text is wrapped in a
  // wstring, because comparing two character pointers would compare addresses.
  if (std::wstring(source.get()) != page::kPageAddress) {
    return report_.failed(kStep, E_FAIL, "the view went to " + to_utf8(source.get()));
  }
  return report_.ok(kStep);
}

// Needs the page from load_page() to be showing, with the listener from the document-start script
// in it. The page gets {"ping":42} as an object and must answer with the text echo:{"ping":42}.
bool Check::round_trip_message() {
  constexpr const char* kStep = "round-trip a web message";
  const std::size_t before = observed_.messages.size();
  if (const HRESULT hr = webview_->PostWebMessageAsJson(page::kPostedJson); FAILED(hr)) {
    return report_.failed(kStep, hr, "PostWebMessageAsJson: " + text_of(hr));
  }
  // Waits for any new message and then looks at index before, which is the first one that arrived
  // after posting.
  if (!pump_until([&] { return observed_.messages.size() > before; })) {
    return report_.failed(kStep, HRESULT_FROM_WIN32(ERROR_TIMEOUT), "no answer from the page");
  }
  if (observed_.messages[before] != page::kExpectedEcho) {
    return report_.failed(kStep, E_FAIL, "the page answered " + to_utf8(observed_.messages[before]));
  }
  if (observed_.message_sources[before] != page::kPageAddress) {
    return report_.failed(kStep, E_FAIL, "the answer's source is " + to_utf8(observed_.message_sources[before]));
  }
  return report_.ok(kStep);
}

bool Check::run_script() {
  constexpr const char* kStep = "run a script and read its result";
  std::optional<HRESULT> result;
  std::wstring json;
  auto handler = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([&](HRESULT error, LPCWSTR value) {
    result = error;
    if (value != nullptr) json = value;
    return S_OK;
  });
  if (!handler) return report_.failed(kStep, E_OUTOFMEMORY, text_of(E_OUTOFMEMORY));
  if (const HRESULT hr = webview_->ExecuteScript(page::kResultScript, handler.get()); FAILED(hr)) {
    return report_.failed(kStep, hr, text_of(hr));
  }
  if (!pump_until([&] { return result.has_value(); })) return report_.failed(kStep, HRESULT_FROM_WIN32(ERROR_TIMEOUT), "no answer");
  if (FAILED(*result)) return report_.failed(kStep, *result, text_of(*result));
  // The result arrives as JSON, so the text keeps its quotes: 'ready' + ':' + 42 comes back as
  // "ready:42" with the quotes included. The first half shows that the document-start script ran,
  // the second that this script was evaluated.
  if (json != page::kExpectedResult) {
    return report_.failed(kStep, E_FAIL, "the result was " + to_utf8(json) + ", expected " + to_utf8(page::kExpectedResult));
  }
  return report_.ok(kStep, to_utf8(json));
}

// Replaces the page the earlier steps worked with, so steps that need the echo listener have to
// run before it.
bool Check::string_document() {
  constexpr const char* kStep = "view's source after NavigateToString";
  HRESULT call = S_OK;
  std::wstring uri;
  const auto end = navigate_and_wait([this] { return webview_->NavigateToString(page::kStringDocument); }, call, &uri);
  if (FAILED(call)) return report_.failed(kStep, call, "NavigateToString: " + text_of(call));
  if (!end) return report_.failed(kStep, HRESULT_FROM_WIN32(ERROR_TIMEOUT), "the navigation did not end");
  if (!end->success) return report_.failed(kStep, E_FAIL, "it failed (web error status " + std::to_string(end->status) + ")");
  CoTaskString source;
  if (const HRESULT hr = webview_->get_Source(source.put()); FAILED(hr)) return report_.failed(kStep, hr, text_of(hr));
  if (std::wstring(source.get()) != page::kStringDocumentSource) {
    return report_.failed(kStep, E_FAIL, "the source is " + to_utf8(source.get()) + ", expected about:blank");
  }
  // What NavigationStarting showed for it, which the backend relies on.
  if (!is_string_document_start(to_utf8(uri))) {
    return report_.failed(kStep, E_FAIL, "NavigationStarting showed " + to_utf8(uri.substr(0, 40)));
  }
  // Prints only what comes before the first comma, which in a data: address is the part ahead of
  // the content. Without a comma the first 40 characters are shown.
  return report_.ok(kStep, "started as " + to_utf8(uri.substr(0, uri.find(L',') == std::wstring::npos ? 40 : uri.find(L','))));
}

// Loads `address` and says what the view reported for it, or that the load
// did not end (empty when the call itself failed: `call` says why).
std::string Check::report_load(const wchar_t* address) {
  const std::size_t mark = observed_.events.size();
  HRESULT call = S_OK;
  const auto end = navigate_and_wait([this, address] { return webview_->Navigate(address); }, call);
  if (FAILED(call)) return {};
  // An empty text can only mean that the call failed: a navigation that ended has left at least
  // its completion event, and one that did not end gets the remark below. The callers rely on
  // this.
  std::string seen = events_since(mark);
  if (!end) seen += (seen.empty() ? "" : " then ") + std::string("no NavigationCompleted within 30 s");
  return seen;
}

// Whatever the view reports is accepted, including a navigation that counts as failed; only a
// Navigate call that fails makes this step fail.
bool Check::report_error_answer() {
  constexpr const char* kStep = "report: a 404 answer with a body";
  const std::string seen = report_load(page::kMissingAddress);
  if (seen.empty()) return report_.failed(kStep, E_FAIL, "Navigate failed");
  return report_.observed(kStep, seen);
}

bool Check::report_stopped_page() {
  constexpr const char* kStep = "report: a page calling window.stop()";
  // Drops any deferral left from before, so that held below speaks of this load alone.
  held_request_.reset();
  const std::string seen = report_load(page::kStoppedAddress);
  // Read before the reset below, because the report still needs to know it afterwards.
  const bool held = static_cast<bool>(held_request_);
  // Let the image's request go (unanswered: it then fails).
  const HRESULT released = held ? held_request_->Complete() : S_OK;
  held_request_.reset();
  // Checked only after the request has been let go, so that no way out of this step leaves it
  // hanging.
  if (seen.empty()) return report_.failed(kStep, E_FAIL, "Navigate failed");
  if (FAILED(released)) return report_.failed(kStep, released, "completing the image request's deferral");
  return report_.observed(kStep, seen + (held ? "; its image request was held open" : "; its image was never asked for"));
}

// A loopback listener of the check's own, on a free port.
class Listener {
 public:
  Listener() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  // The socket has to be closed while Winsock is still up, and WSACleanup may only balance a
  // WSAStartup that succeeded.
  ~Listener() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    if (started_) WSACleanup();
  }
  // A copy would close the same socket and balance the same startup a second time.
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // The port, or 0 with the reason in `error`.
  unsigned short open(int& error) {
    if (!started_) {
      // Without a successful startup WSAGetLastError has nothing useful to give, so a fixed code
      // is used.
      error = WSASYSNOTREADY;
      return 0;
    }
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname below writes the chosen number back
    // into address. Being bound to the loopback address, the socket cannot be reached from other
    // machines.
    address.sin_port = 0;
    int size = sizeof address;
    // The calls depend on each other in this order, and the first failure stops the chain, so
    // WSAGetLastError belongs to the call that failed.
    if (socket_ == INVALID_SOCKET || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(socket_, 4) != 0 || getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      error = WSAGetLastError();
      return 0;
    }
    return ntohs(address.sin_port);
  }
  // Whether a connection is waiting (accepted and closed at once).
  bool connected() {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(socket_, &ready);
    timeval now{};
    // The zero timeout makes this a look without waiting. For a listening socket, readable means a
    // connection is pending; the system completes it in the backlog by itself, so one made during
    // the earlier pause is still found. The socket must have been opened successfully.
    if (select(0, &ready, nullptr, nullptr, &now) != 1) return false;
    if (const SOCKET peer = accept(socket_, nullptr, nullptr); peer != INVALID_SOCKET) closesocket(peer);
    return true;
  }

 private:
  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
};

bool Check::report_cancelled_loopback() {
  constexpr const char* kStep = "report: cancelled loopback navigation";
  Listener listener;
  int error = 0;
  // The socket listens before the navigation starts, so even the earliest connection attempt would
  // be caught.
  const unsigned short port = listener.open(error);
  if (port == 0) {
    const HRESULT hr = HRESULT_FROM_WIN32(static_cast<DWORD>(error));
    return report_.failed(kStep, hr, "cannot listen on 127.0.0.1: " + text_of(hr));
  }
  const std::wstring address = L"http://127.0.0.1:" + std::to_wstring(port) + L"/velmor-check";
  const std::wstring filter = address + L"*";
  if (const HRESULT hr = webview_->AddWebResourceRequestedFilter(filter.c_str(), WebResourceContext::kAll); FAILED(hr)) {
    return report_.failed(kStep, hr, "AddWebResourceRequestedFilter: " + text_of(hr));
  }
  // The first prefix makes NavigationStarting cancel the load, the second makes answer_request()
  // count any request that is raised in spite of that.
  cancel_prefix_ = address;
  loopback_prefix_ = address;
  loopback_requests_ = 0;
  const std::string seen = report_load(address.c_str());
  // Time for a connection the engine might have opened anyway.
  pump_until([] { return false; }, 2000);
  const bool connected = listener.connected();
  // Switched off again before any of the returns below, since the members outlive this step. Empty
  // means that nothing is matched.
  cancel_prefix_.clear();
  loopback_prefix_.clear();
  // Must name the same text and context as the call that added the filter, or it would not be
  // found.
  if (const HRESULT hr = webview_->RemoveWebResourceRequestedFilter(filter.c_str(), WebResourceContext::kAll); FAILED(hr)) {
    return report_.failed(kStep, hr, "RemoveWebResourceRequestedFilter: " + text_of(hr));
  }
  if (seen.empty()) return report_.failed(kStep, E_FAIL, "Navigate failed");
  return report_.observed(
      kStep, "cancelled in NavigationStarting: " + seen + "; WebResourceRequested " +
                 (loopback_requests_ == 0 ? std::string("not raised") : "raised " + std::to_string(loopback_requests_) + " time(s)") +
                 "; the listener on port " + std::to_string(port) +
                 (connected ? " got a connection" : " got no connection within 2 s"));
}

bool Check::report_beforeunload() {
  constexpr const char* kStep = "report: leaving a beforeunload page";
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT hr = webview_->get_Settings(settings.put());
  if (SUCCEEDED(hr) && !settings) hr = E_POINTER;
  // The runtime raises ScriptDialogOpening only while its default dialogs are off; otherwise it
  // would handle the question itself and the handler would see nothing.
  if (SUCCEEDED(hr)) hr = settings->put_AreDefaultScriptDialogsEnabled(FALSE);
  if (FAILED(hr)) return report_.failed(kStep, hr, "turning the default script dialogs off: " + text_of(hr));
  const std::string loaded = report_load(page::kLeaveAddress);
  if (loaded.empty()) return report_.failed(kStep, E_FAIL, "Navigate failed");

  // The host navigates away; the question is not accepted.
  accept_dialogs_ = false;
  const std::size_t refused_mark = observed_.events.size();
  // Navigate is called directly instead of through report_load(), because a refused navigation may
  // never bring the events that function waits for.
  if (hr = webview_->Navigate(page::kPageAddress); FAILED(hr)) return report_.failed(kStep, hr, "Navigate: " + text_of(hr));
  // A condition that is never true makes this a plain pause that still handles messages. The full
  // 5 seconds are needed, because the absence of an event is a result too.
  pump_until([] { return false; }, 5000);
  std::string refused = events_since(refused_mark);
  if (refused.empty()) refused = "no event within 5 s";

  // Then accepted, which also leaves the page for what follows.
  accept_dialogs_ = true;
  const std::size_t accepted_mark = observed_.events.size();
  const std::size_t ends_before = observed_.ends.size();
  if (hr = webview_->Navigate(page::kPageAddress); FAILED(hr)) return report_.failed(kStep, hr, "Navigate: " + text_of(hr));
  // Any new end stops the wait, whichever navigation it belongs to. Its result is not needed, as
  // the events themselves go into the report.
  pump_until([&] { return observed_.ends.size() > ends_before; }, 10000);
  accept_dialogs_ = false;
  std::string accepted = events_since(accepted_mark);
  if (accepted.empty()) accepted = "no event within 10 s";
  return report_.observed(kStep, "not accepted: " + refused + "; accepted: " + accepted +
                                     " (Chromium may skip the dialog for a page the user never interacted with)");
}

// The pop-up's view: a second controller, handed over under a deferral;
// its request filter is added after put_NewWindow, as the runtime asks.
HRESULT Check::hand_over_popup(ICoreWebView2NewWindowRequestedEventArgs* args) {
  popup_.requested = true;
  // Ends the hand-over: the result is stored for report_popup(), which waits for settled. The
  // runtime gets S_OK even on failure, so errors show up only in popup_.result.
  const auto settle = [this](HRESULT result) {
    popup_.result = result;
    popup_.settled = true;
    return S_OK;
  };
  CoTaskString uri;
  if (const HRESULT hr = args->get_Uri(uri.put()); FAILED(hr)) return settle(hr);
  popup_.uri = uri.get();
  if (const HRESULT hr = args->get_IsUserInitiated(&popup_.user_initiated); FAILED(hr)) return settle(hr);
  // On a failure below the deferral is still completed; the first failure
  // is the one reported.
  ComPtr<ICoreWebView2Deferral> deferral;
  // The second controller arrives only after this handler has returned. The deferral keeps the
  // request open until then, and each later way out has to complete it, or the page's window.open
  // would stay undecided.
  if (const HRESULT hr = args->GetDeferral(deferral.put()); FAILED(hr) || !deferral) return settle(FAILED(hr) ? hr : E_POINTER);
  popup_window_ = CreateWindowExW(0, kWindowClass, L"VelmorCheck pop-up", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (popup_window_ == nullptr) {
    deferral->Complete();
    return settle(HRESULT_FROM_WIN32(GetLastError()));
  }
  // The arguments are used again in the callback below, after this function has returned, so a
  // reference is kept. The callback holds it and the deferral by value.
  auto kept = ComPtr<ICoreWebView2NewWindowRequestedEventArgs>::retain(args);
  auto created = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [this, kept, deferral, settle](HRESULT error, ICoreWebView2Controller* controller) {
        // Each later step runs only while hr is a success, so the first failure skips the rest but
        // still reaches Complete() and settle() at the end.
        HRESULT hr = FAILED(error) ? error : (controller == nullptr ? E_POINTER : S_OK);
        if (SUCCEEDED(hr)) {
          popup_controller_ = ComPtr<ICoreWebView2Controller>::retain(controller);
          hr = controller->get_CoreWebView2(popup_view_.put());
          if (SUCCEEDED(hr) && !popup_view_) hr = E_POINTER;
        }
        if (SUCCEEDED(hr)) hr = kept->put_NewWindow(popup_view_.get());
        auto requested = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* request_args) {
              ComPtr<ICoreWebView2WebResourceRequest> request;
              CoTaskString request_uri;
              if (request_args != nullptr && SUCCEEDED(request_args->get_Request(request.put())) && request &&
                  SUCCEEDED(request->get_Uri(request_uri.put()))) {
                // The address is noted before it is answered, so the report shows all requests
                // that could be read.
                popup_.requests.emplace_back(request_uri.get());
              }
              // The same answers as for the main view. With the "*" filter, an address that has no
              // page of its own gets the default page.
              return request_args == nullptr ? S_OK : answer_request(request_args);
            });
        if (SUCCEEDED(hr) && !requested) hr = E_OUTOFMEMORY;
        EventRegistrationToken token{};
        if (SUCCEEDED(hr)) hr = popup_view_->add_WebResourceRequested(requested.get(), &token);
        if (SUCCEEDED(hr)) hr = popup_view_->AddWebResourceRequestedFilter(L"*", WebResourceContext::kAll);
        if (SUCCEEDED(hr)) hr = kept->put_Handled(TRUE);
        // Last, because completing the deferral lets the runtime act on the window and the handled
        // mark set above. Its own result counts only if nothing failed earlier.
        const HRESULT completed = deferral->Complete();
        return settle(FAILED(hr) ? hr : completed);
      });
  if (!created) {
    deferral->Complete();
    return settle(E_OUTOFMEMORY);
  }
  if (const HRESULT hr = environment_->CreateCoreWebView2Controller(popup_window_, created.get()); FAILED(hr)) {
    deferral->Complete();
    return settle(hr);
  }
  // Nothing is settled yet at this point; the callback does that when the controller arrives.
  return S_OK;
}

bool Check::report_popup() {
  constexpr const char* kStep = "report: a pop-up's requests";
  // Starts from a clean record, then arms it before the script runs, because the request for a
  // window can come while the script is still executing.
  popup_ = Popup{};
  popup_.armed = true;
  std::optional<HRESULT> result;
  std::wstring json;
  auto handler = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([&](HRESULT error, LPCWSTR value) {
    result = error;
    if (value != nullptr) json = value;
    return S_OK;
  });
  if (!handler) return report_.failed(kStep, E_OUTOFMEMORY, text_of(E_OUTOFMEMORY));
  if (const HRESULT hr = webview_->ExecuteScript(page::kOpenPopupScript, handler.get()); FAILED(hr)) {
    return report_.failed(kStep, hr, "ExecuteScript: " + text_of(hr));
  }
  // Waits for the hand-over, not for the script's answer, which serves only as extra text when no
  // window was requested. The cases below follow the stages in order: not requested, not settled,
  // failed, done.
  pump_until([&] { return popup_.requested && popup_.settled; }, 5000);
  std::string seen;
  if (!popup_.requested) {
    seen = "no NewWindowRequested within 5 s (window.open from ExecuteScript";
    seen += result ? " answered " + to_utf8(json) + ")" : " did not answer)";
  } else if (!popup_.settled) {
    seen = "NewWindowRequested(" + shortened(popup_.uri.c_str()) + "), but the second view was not made within 5 s";
  } else if (FAILED(popup_.result)) {
    seen = "handing the pop-up a view of ours: " + text_of(popup_.result);
  } else {
    // A further wait of up to 5 seconds for the first request. Only those that have arrived when
    // it ends are listed.
    pump_until([&] { return !popup_.requests.empty(); }, 5000);
    seen = "NewWindowRequested(" + shortened(popup_.uri.c_str()) + ", IsUserInitiated=" +
           std::to_string(popup_.user_initiated) + "); with a deferral, a second view and the filter added after " +
           "put_NewWindow, WebResourceRequested ";
    if (popup_.requests.empty()) {
      seen += "saw nothing within 5 s";
    } else {
      seen += "saw";
      for (const std::wstring& request : popup_.requests) seen += " " + shortened(request.c_str());
    }
  }
  popup_.armed = false;
  // The result is kept for later, so the view, the controller and the window are released whatever
  // it says. The window goes last, as it is the view's parent.
  HRESULT closed = popup_controller_ ? popup_controller_->Close() : S_OK;
  popup_view_.reset();
  popup_controller_.reset();
  if (popup_window_ != nullptr) DestroyWindow(popup_window_);
  popup_window_ = nullptr;
  // A failed hand-over takes precedence over a failed close, which may only be its consequence.
  if (popup_.settled && FAILED(popup_.result)) return report_.failed(kStep, popup_.result, seen);
  if (FAILED(closed)) return report_.failed(kStep, closed, "closing the pop-up's view: " + text_of(closed));
  return report_.observed(kStep, seen);
}

bool Check::report_context_menu() {
  constexpr const char* kStep = "report: context menu entries";
  const auto view11 = webview_.query<ICoreWebView2_11>();
  // An older runtime without this interface is a finding, not a failure, so the step passes and
  // the run goes on.
  if (!view11) return report_.observed(kStep, "this runtime has no ICoreWebView2_11, so no ContextMenuRequested");
  // Stays empty if the event never comes; a menu without entries is stored as "(none)", so the two
  // cases can be told apart.
  std::optional<std::string> entries;
  auto handler = make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
      [&](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
        if (args == nullptr) return S_OK;
        std::string names;
        ComPtr<ICoreWebView2ContextMenuItemCollection> items;
        UINT32 count = 0;
        if (SUCCEEDED(args->get_MenuItems(items.put())) && items && SUCCEEDED(items->get_Count(&count))) {
          for (UINT32 i = 0; i < count; ++i) {
            ComPtr<ICoreWebView2ContextMenuItem> item;
            CoTaskString name;
            const bool named =
                SUCCEEDED(items->GetValueAtIndex(i, item.put())) && item && SUCCEEDED(item->get_Name(name.put()));
            // An entry whose name cannot be read still gets its place in the list, so the number
            // of names matches the number of items.
            names += (names.empty() ? "" : ", ") + (named ? to_utf8(name.get()) : std::string("(unreadable)"));
          }
        }
        entries = names.empty() ? std::string("(none)") : names;
        // Nothing is shown on the check's hidden window.
        return args->put_Handled(TRUE);
      });
  if (!handler) return report_.failed(kStep, E_OUTOFMEMORY, text_of(E_OUTOFMEMORY));
  EventRegistrationToken token{};
  if (const HRESULT hr = view11->add_ContextMenuRequested(handler.get(), &token); FAILED(hr)) {
    return report_.failed(kStep, hr, "add_ContextMenuRequested: " + text_of(hr));
  }
  // A right-click as window messages, to every window the engine put in ours.
  std::vector<HWND> children;
  // Visits windows nested at any depth, not just direct children. The callback must be a plain
  // function and can capture nothing, so the list travels through the LPARAM; returning TRUE keeps
  // the enumeration going.
  EnumChildWindows(
      window_,
      [](HWND child, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  for (HWND child : children) {
    RECT area{};
    GetClientRect(child, &area);
    // The middle of the window in its own coordinates: a 784 x 560 area gives 392, 280.
    const LPARAM at = MAKELPARAM(area.right / 2, area.bottom / 2);
    // Posted rather than sent, because sending to a window of another thread would block until
    // that thread had handled it.
    PostMessageW(child, WM_RBUTTONDOWN, MK_RBUTTON, at);
    PostMessageW(child, WM_RBUTTONUP, 0, at);
    // The position -1, -1 is the Windows convention for a menu asked for from the keyboard, so
    // this message carries no mouse position.
    PostMessageW(child, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(child), MAKELPARAM(-1, -1));
  }
  pump_until([&] { return entries.has_value(); }, 3000);
  // Done before anything is reported, because the handler writes to the local entries and must not
  // be called once this function has returned.
  if (const HRESULT hr = view11->remove_ContextMenuRequested(token); FAILED(hr)) {
    return report_.failed(kStep, hr, "remove_ContextMenuRequested: " + text_of(hr));
  }
  if (!entries) {
    return report_.observed(kStep, "not raised within 3 s of a right-click posted as messages to " +
                                       std::to_string(children.size()) +
                                       " window(s): it needs a real right-click");
  }
  return report_.observed(kStep, "raised without a real mouse; entries: " + *entries);
}

bool Check::close() {
  constexpr const char* kStep = "close";
  // A pop-up's view made after its wait was over.
  HRESULT hr = popup_controller_ ? popup_controller_->Close() : S_OK;
  popup_view_.reset();
  popup_controller_.reset();
  if (popup_window_ != nullptr) DestroyWindow(popup_window_);
  popup_window_ = nullptr;
  // The main controller is closed even when closing the pop-up's failed, since the initialiser
  // runs before the condition is tested. hr keeps the first failure.
  if (const HRESULT main = controller_ ? controller_->Close() : S_OK; SUCCEEDED(hr)) hr = main;
  // The view, the controller and the environment are released before the window that hosts the
  // view is destroyed.
  webview_.reset();
  controller_.reset();
  environment_.reset();
  if (window_ != nullptr) DestroyWindow(window_);
  window_ = nullptr;
  if (FAILED(hr)) return report_.failed(kStep, hr, "ICoreWebView2Controller::Close: " + text_of(hr));
  // The engine's processes let go of the profile shortly after the view
  // is closed.
  const ULONGLONG deadline = GetTickCount64() + 10000;
  bool removed = remove_tree(profile_);
  // Tries again every 200 ms for up to 10 seconds, handling messages in between. A retry continues
  // with whatever the previous attempt could not delete.
  while (!removed && GetTickCount64() < deadline) {
    pump_until([] { return false; }, 200);
    removed = remove_tree(profile_);
  }
  if (!removed) return report_.failed(kStep, HRESULT_FROM_WIN32(GetLastError()), "cannot remove " + to_utf8(profile_));
  return report_.ok(kStep);
}

int Check::run() {
  using Step = bool (Check::*)();
  // The name repeats the step's own kStep text, because a step that is skipped never gets to print
  // it. Keep the two the same.
  struct Named {
    Step step;
    const char* name;
  };
  // The order matters: the first three steps create what all others use, the script is added
  // before the page loads, and the page is replaced only after the message and script steps.
  const Named steps[] = {
      {&Check::find, "find the WebView2 runtime"},
      {&Check::create_environment, "create an environment"},
      {&Check::create_controller, "create a view in a hidden window"},
      {&Check::add_script, "add a document-start script"},
      {&Check::load_page, "load a page served from memory"},
      {&Check::cancel_foreign, "cancel a navigation to a foreign host"},
      {&Check::round_trip_message, "round-trip a web message"},
      {&Check::run_script, "run a script and read its result"},
      {&Check::string_document, "view's source after NavigateToString"},
      {&Check::report_error_answer, "report: a 404 answer with a body"},
      {&Check::report_stopped_page, "report: a page calling window.stop()"},
      {&Check::report_cancelled_loopback, "report: cancelled loopback navigation"},
      {&Check::report_beforeunload, "report: leaving a beforeunload page"},
      {&Check::report_popup, "report: a pop-up's requests"},
      {&Check::report_context_menu, "report: context menu entries"},
  };
  bool going = true;
  for (const Named& named : steps) {
    // After the first failure the remaining steps are only listed, as they would need what the
    // failed one should have left behind.
    if (!going) {
      report_.not_run(named.name);
      continue;
    }
    going = (this->*named.step)();
  }
  // Whatever was made is closed, also after a failure.
  if (runtime_ && !profile_.empty()) {
    // The return value is not needed, since close() has already counted its result in report_.
    close();
  } else {
    report_.not_run("close");
  }
  // A clean run ends with 16 passed: 15 steps plus the closing. If the first step fails, the line
  // says 0 passed and 16 failed or not run.
  std::printf("VelmorCheck: %d passed, %d failed or not run\n", report_.passed(), report_.failed_count());
  return report_.failed_count() == 0 ? 0 : 1;
}

}  // namespace

int wmain() {
  std::printf("VelmorCheck: does this machine's WebView2 runtime do what Velmor needs?\n");
  // WebView2 needs a single-threaded apartment with a message loop, which pump_until() provides.
  // If this fails, CoUninitialize must not be called, hence the early return.
  if (const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(hr)) {
    std::printf("failed: 0x%08lX cannot initialise COM\n", static_cast<unsigned long>(hr));
    return 1;
  }
  int status = 1;
  {
    // The inner block destroys the Check, and with it any COM pointers it still holds, before
    // CoUninitialize runs.
    Check check;
    status = check.run();
  }
  CoUninitialize();
  return status;
}
