#pragma once
// Finding the installed WebView2 runtime without Microsoft's loader library,
// through the EdgeUpdate registration only.

#include <windows.h>

#include <string>
#include <vector>

#include "shell/core/result.h"
#include "shell/platform/win/library.h"
#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

// What the engine and the official loader return when no runtime exists:
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
inline constexpr HRESULT kRuntimeNotFound = static_cast<HRESULT>(0x80070002UL);

// A registry key where an Evergreen runtime records itself: value "pv" is
// its version, value "location" (when present) the folder holding one
// sub-folder per version.
struct RuntimeRegistration {
  HKEY root;
  std::wstring subkey;
  std::wstring fallback_location;  // used when the key has no "location"
};

struct RuntimeSearch {
  std::vector<RuntimeRegistration> registrations;  // tried in order
};

// The per-machine, then the per-user installation. Nothing is looked for in
// the program's folder: a WebView2Loader.dll placed there would run inside
// this process.
RuntimeSearch default_runtime_search();

// A loaded runtime entry point that creates engine environments.
class Runtime {
 public:
  const std::wstring& library_path() const { return library_path_; }

  // Starts creating an environment whose profile lives in user_data_folder
  // (nullptr: the engine's default). The handler is called with the result,
  // normally later from the message loop.
  HRESULT create_environment(const wchar_t* user_data_folder,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

 private:
  friend Result<Runtime> find_runtime(const RuntimeSearch& search);
  // checkRunningInstance is a C++ bool in the engine; passing it as a full
  // register-wide int is read correctly either way.
  using EngineEntry = HRESULT(STDMETHODCALLTYPE*)(BOOL check_running_instance, int runtime_type,
                                                   PCWSTR user_data_folder, IUnknown* options,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

  Runtime(std::wstring path, win::Library library, EngineEntry entry)
      : library_path_(std::move(path)), library_(std::move(library)), engine_entry_(entry) {}

  std::wstring library_path_;
  win::Library library_;
  EngineEntry engine_entry_ = nullptr;
};

// The first registration with a real version whose engine library loads and
// exports the environment entry point. The error says what was missing.
Result<Runtime> find_runtime(const RuntimeSearch& search);

}  // namespace shell::webview2
