// VelmorCheck: checks, on the machine it runs on, that the WebView2 runtime
// does what Velmor relies on, through the same backend code (finding the
// runtime, creating the environment, our own interface declarations).
// Run with no arguments; one line per step, "ok" or
// "failed: <HRESULT> <text>"; exit status 0 only when every step passed.
//
// The runtime is looked for as Velmor.exe looks for it, administrator
// policies for Velmor.exe included. The profile is a temporary folder,
// removed at the end; the view lives in a window that is never shown.

#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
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

constexpr DWORD kStepTimeoutMs = 30000;
constexpr wchar_t kWindowClass[] = L"VelmorCheckWindow";

// Prints one step's line.
class Report {
 public:
  bool ok(const char* step, const std::string& detail = {}) {
    std::printf("%-38s ok%s%s\n", step, detail.empty() ? "" : "  ", detail.c_str());
    std::fflush(stdout);
    ++passed_;
    return true;
  }
  bool failed(const char* step, HRESULT hr, const std::string& text) {
    std::printf("%-38s failed: 0x%08lX %s\n", step, static_cast<unsigned long>(hr), text.c_str());
    std::fflush(stdout);
    ++failed_;
    return false;
  }
  void not_run(const char* step) {
    std::printf("%-38s not run\n", step);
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
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    MSG message;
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
  const std::wstring folder = std::wstring(base) + L"VelmorCheck-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64());
  return CreateDirectoryW(folder.c_str(), nullptr) ? folder : std::wstring();
}

bool remove_tree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = folder + L"\\" + name;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        remove_tree(child);
      } else {
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  return RemoveDirectoryW(folder.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

std::string text_of(HRESULT hr) { return shell::win::system_message(static_cast<DWORD>(hr)); }

// What the view reported, kept for the steps to wait on.
struct Observed {
  struct Start {
    UINT64 id;
    std::wstring uri;
  };
  struct End {
    UINT64 id;
    BOOL success;
    std::int32_t status;
  };
  std::vector<Start> starts;
  std::vector<End> ends;
  std::vector<std::wstring> messages;
  std::vector<std::wstring> message_sources;
  int pages_served = 0;

  std::optional<End> end_of(UINT64 id) const {
    for (const End& end : ends) {
      if (end.id == id) return end;
    }
    return std::nullopt;
  }
};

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
  bool close();

  HRESULT subscribe();
  // Navigates with `start` and waits for that navigation to end; the id of
  // the navigation that started after it, or nothing.
  std::optional<Observed::End> navigate_and_wait(const std::function<HRESULT()>& start, HRESULT& call_result,
                                                 std::wstring* started_uri = nullptr);

  Report report_;
  std::optional<Runtime> runtime_;
  std::wstring profile_;
  HWND window_ = nullptr;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  Observed observed_;
};

bool Check::find() {
  constexpr const char* kStep = "find the WebView2 runtime";
  HRESULT failure = S_OK;
  // As Velmor.exe: its administrator policies apply here too.
  auto found = find_runtime(default_runtime_search(L"Velmor.exe"), &failure);
  if (!found) return report_.failed(kStep, failure, found.error().message);
  runtime_.emplace(std::move(found).value());
  const std::wstring version = runtime_->version().empty() ? L"unknown" : runtime_->version();
  return report_.ok(kStep, "version " + to_utf8(version) + " in " + to_utf8(runtime_->folder()) + " (" +
                               runtime_->chosen_by() + ")");
}

bool Check::create_environment() {
  constexpr const char* kStep = "create an environment";
  profile_ = make_temporary_profile();
  if (profile_.empty()) return report_.failed(kStep, HRESULT_FROM_WIN32(GetLastError()), "cannot make a temporary profile");
  std::optional<HRESULT> result;
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](HRESULT error, ICoreWebView2Environment* environment) {
        result = error;
        if (SUCCEEDED(error) && environment != nullptr) environment_ = ComPtr<ICoreWebView2Environment>::retain(environment);
        return S_OK;
      });
  if (!handler) return report_.failed(kStep, E_OUTOFMEMORY, text_of(E_OUTOFMEMORY));
  if (const HRESULT hr = runtime_->create_environment(profile_.c_str(), handler.get()); FAILED(hr)) {
    return report_.failed(kStep, hr, text_of(hr));
  }
  if (!pump_until([&] { return result.has_value(); })) return report_.failed(kStep, HRESULT_FROM_WIN32(ERROR_TIMEOUT), "no answer");
  if (FAILED(*result) || !environment_) {
    const HRESULT hr = FAILED(*result) ? *result : E_POINTER;
    return report_.failed(kStep, hr, text_of(hr));
  }
  std::string detail = "profile " + to_utf8(profile_);
  CoTaskString version;
  if (SUCCEEDED(environment_->get_BrowserVersionString(version.put()))) {
    detail += ", engine " + to_utf8(version.get());
  }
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
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kWindowClass;
  RegisterClassExW(&window_class);
  // Never shown (no WS_VISIBLE, no ShowWindow).
  window_ = CreateWindowExW(0, kWindowClass, L"VelmorCheck", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 800,
                            600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window_ == nullptr) return report_.failed(kStep, HRESULT_FROM_WIN32(GetLastError()), "cannot make the window");
  std::optional<HRESULT> result;
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [&](HRESULT error, ICoreWebView2Controller* controller) {
        result = error;
        if (SUCCEEDED(error) && controller != nullptr) controller_ = ComPtr<ICoreWebView2Controller>::retain(controller);
        return S_OK;
      });
  if (!handler) return report_.failed(kStep, E_OUTOFMEMORY, text_of(E_OUTOFMEMORY));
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
  RECT bounds{};
  GetClientRect(window_, &bounds);
  if (hr = controller_->put_Bounds(bounds); FAILED(hr)) return report_.failed(kStep, hr, "put_Bounds: " + text_of(hr));
  if (hr = subscribe(); FAILED(hr)) return report_.failed(kStep, hr, "cannot subscribe to the view's events: " + text_of(hr));
  return report_.ok(kStep);
}

HRESULT Check::subscribe() {
  EventRegistrationToken token{};
  auto starting = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        if (args == nullptr) return S_OK;
        CoTaskString uri;
        UINT64 id = 0;
        if (FAILED(args->get_Uri(uri.put())) || FAILED(args->get_NavigationId(&id))) return S_OK;
        observed_.starts.push_back({id, uri.get()});
        // The guard's way: a foreign host is cancelled before it loads.
        if (std::wstring(uri.get()).rfind(page::kForeignAddress, 0) == 0) args->put_Cancel(TRUE);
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
        return S_OK;
      });
  auto message = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        CoTaskString text;
        CoTaskString source;
        if (args == nullptr || FAILED(args->TryGetWebMessageAsString(text.put())) || FAILED(args->get_Source(source.put()))) {
          return S_OK;
        }
        observed_.messages.emplace_back(text.get());
        observed_.message_sources.emplace_back(source.get());
        return S_OK;
      });
  auto resource = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        if (args == nullptr) return S_OK;
        // The page, from memory.
        ComPtr<IStream> stream =
            ComPtr<IStream>::adopt(SHCreateMemStream(reinterpret_cast<const BYTE*>(page::kPageHtml),
                                                     static_cast<UINT>(sizeof page::kPageHtml - 1)));
        if (!stream) return E_OUTOFMEMORY;
        ComPtr<ICoreWebView2WebResourceResponse> response;
        HRESULT hr = environment_->CreateWebResourceResponse(stream.get(), 200, L"OK", L"Content-Type: text/html; charset=utf-8",
                                                     response.put());
        if (SUCCEEDED(hr)) hr = args->put_Response(response.get());
        if (SUCCEEDED(hr)) ++observed_.pages_served;
        return hr;
      });
  if (!starting || !completed || !message || !resource) return E_OUTOFMEMORY;
  HRESULT hr = webview_->add_NavigationStarting(starting.get(), &token);
  if (SUCCEEDED(hr)) hr = webview_->add_NavigationCompleted(completed.get(), &token);
  if (SUCCEEDED(hr)) hr = webview_->add_WebMessageReceived(message.get(), &token);
  if (SUCCEEDED(hr)) hr = webview_->add_WebResourceRequested(resource.get(), &token);
  if (SUCCEEDED(hr)) hr = webview_->AddWebResourceRequestedFilter(page::kPageFilter, WebResourceContext::kAll);
  return hr;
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
  if (const HRESULT hr = webview_->AddScriptToExecuteOnDocumentCreated(page::kDocumentStartScript, handler.get());
      FAILED(hr)) {
    return report_.failed(kStep, hr, text_of(hr));
  }
  if (!pump_until([&] { return result.has_value(); })) return report_.failed(kStep, HRESULT_FROM_WIN32(ERROR_TIMEOUT), "no answer");
  if (FAILED(*result)) return report_.failed(kStep, *result, text_of(*result));
  return report_.ok(kStep);
}

std::optional<Observed::End> Check::navigate_and_wait(const std::function<HRESULT()>& start, HRESULT& call_result,
                                                      std::wstring* started_uri) {
  const std::size_t starts_before = observed_.starts.size();
  call_result = start();
  if (FAILED(call_result)) return std::nullopt;
  if (!pump_until([&] { return observed_.starts.size() > starts_before; })) return std::nullopt;
  const Observed::Start started = observed_.starts[starts_before];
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
  if (observed_.pages_served == 0) return report_.failed(kStep, E_FAIL, "the page was not asked for through WebResourceRequested");
  return report_.ok(kStep);
}

bool Check::cancel_foreign() {
  constexpr const char* kStep = "cancel a navigation to a foreign host";
  HRESULT call = S_OK;
  std::wstring uri;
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
  if (std::wstring(source.get()) != page::kPageAddress) {
    return report_.failed(kStep, E_FAIL, "the view went to " + to_utf8(source.get()));
  }
  return report_.ok(kStep);
}

bool Check::round_trip_message() {
  constexpr const char* kStep = "round-trip a web message";
  const std::size_t before = observed_.messages.size();
  if (const HRESULT hr = webview_->PostWebMessageAsJson(page::kPostedJson); FAILED(hr)) {
    return report_.failed(kStep, hr, "PostWebMessageAsJson: " + text_of(hr));
  }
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
  if (json != page::kExpectedResult) {
    return report_.failed(kStep, E_FAIL, "the result was " + to_utf8(json) + ", expected " + to_utf8(page::kExpectedResult));
  }
  return report_.ok(kStep, to_utf8(json));
}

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
  return report_.ok(kStep, "started as " + to_utf8(uri.substr(0, uri.find(L',') == std::wstring::npos ? 40 : uri.find(L','))));
}

bool Check::close() {
  constexpr const char* kStep = "close";
  HRESULT hr = controller_ ? controller_->Close() : S_OK;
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
  while (!removed && GetTickCount64() < deadline) {
    pump_until([] { return false; }, 200);
    removed = remove_tree(profile_);
  }
  if (!removed) return report_.failed(kStep, HRESULT_FROM_WIN32(GetLastError()), "cannot remove " + to_utf8(profile_));
  return report_.ok(kStep);
}

int Check::run() {
  using Step = bool (Check::*)();
  struct Named {
    Step step;
    const char* name;
  };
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
  };
  bool going = true;
  for (const Named& named : steps) {
    if (!going) {
      report_.not_run(named.name);
      continue;
    }
    going = (this->*named.step)();
  }
  // Whatever was made is closed, also after a failure.
  if (runtime_ && !profile_.empty()) {
    close();
  } else {
    report_.not_run("close");
  }
  std::printf("VelmorCheck: %d passed, %d failed or not run\n", report_.passed(), report_.failed_count());
  return report_.failed_count() == 0 ? 0 : 1;
}

}  // namespace

int wmain() {
  std::printf("VelmorCheck: does this machine's WebView2 runtime do what Velmor needs?\n");
  if (const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(hr)) {
    std::printf("failed: 0x%08lX cannot initialise COM\n", static_cast<unsigned long>(hr));
    return 1;
  }
  int status = 1;
  {
    Check check;
    status = check.run();
  }
  CoUninitialize();
  return status;
}
