#pragma once
// Finding a WebView2 runtime without Microsoft's loader library, and the
// per-user data folder the engine keeps its profile in.

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "shell/core/result.h"
#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

// What the engine and the official loader return when no runtime exists:
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
inline constexpr HRESULT kRuntimeNotFound = static_cast<HRESULT>(0x80070002UL);

// <LocalAppData>\<identifier>, or nullopt when the known folder cannot be
// obtained (or there is no identifier): the engine then picks its default.
std::optional<std::wstring> user_data_folder(std::string_view identifier);

// A registry key where an Evergreen runtime records itself: value "pv" is
// its version, value "location" (when present) the folder holding one
// sub-folder per version.
struct RuntimeRegistration {
  HKEY root;
  std::wstring subkey;
  std::wstring fallback_location;  // used when the key has no "location"
};

struct RuntimeSearch {
  std::wstring loader_folder;  // where an official WebView2Loader.dll may sit
  std::vector<RuntimeRegistration> registrations;  // tried in order
};

// The exe's folder, then the per-machine and the per-user installation.
RuntimeSearch default_runtime_search();

struct ModuleDeleter {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using ModuleHandle = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleDeleter>;

// A loaded runtime entry point that creates engine environments.
class Runtime {
 public:
  enum class Kind { Loader, Installed };

  Kind kind() const { return kind_; }
  const std::wstring& library_path() const { return library_path_; }

  // Starts creating an environment whose profile lives in user_data_folder
  // (nullptr: the engine's default). The handler is called with the result,
  // normally later from the message loop.
  HRESULT create_environment(const wchar_t* user_data_folder,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

 private:
  friend Result<Runtime> find_runtime(const RuntimeSearch& search);
  using LoaderEntry = HRESULT(STDMETHODCALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                   IUnknown* options,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  // checkRunningInstance is a C++ bool in the engine; passing it as a full
  // register-wide int is read correctly either way.
  using EngineEntry = HRESULT(STDMETHODCALLTYPE*)(BOOL check_running_instance, int runtime_type,
                                                   PCWSTR user_data_folder, IUnknown* options,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

  Runtime(Kind kind, std::wstring path, ModuleHandle module)
      : kind_(kind), library_path_(std::move(path)), module_(std::move(module)) {}

  Kind kind_;
  std::wstring library_path_;
  ModuleHandle module_;
  LoaderEntry loader_entry_ = nullptr;
  EngineEntry engine_entry_ = nullptr;
};

// An official WebView2Loader.dll in the loader folder wins; otherwise the
// first registration with a real version whose engine library loads and
// exports the environment entry point. The error says what was missing.
Result<Runtime> find_runtime(const RuntimeSearch& search);

}  // namespace shell::webview2
