#pragma once
// Finding the WebView2 runtime and creating environments the way Microsoft
// documents its loader (CreateCoreWebView2EnvironmentWithOptions), written
// here without the loader library:
//
// 1. The documented overrides, each from the first place that sets it:
//    the machine's policy (HKLM), the user's policy (HKCU), both under
//    Software\Policies\Microsoft\Edge\WebView2\<policy> with a value named
//    after the program ("Velmor.exe"), then the environment variable:
//      BrowserExecutableFolder   WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
//      ReleaseChannelPreference  WEBVIEW2_RELEASE_CHANNEL_PREFERENCE
//      UserDataFolder            WEBVIEW2_USER_DATA_FOLDER
//    An override wins over what the program itself passes.
// 2. A browser executable folder: the runtime in that folder, nothing else.
// 3. Otherwise the installed channels registered with EdgeUpdate, per
//    machine then per user for each: the WebView2 Runtime, then Edge Beta,
//    Dev and Canary; a release channel preference of 1 reverses the
//    channels' order.
// Nothing is looked for in the program's folder: a WebView2Loader.dll
// placed there would run inside this process.

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/result.h"
#include "shell/platform/win/library.h"
#include "shell/webview2/webview2_api.h"

namespace shell::webview2 {

// What the engine and the official loader return when no runtime exists:
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
inline constexpr HRESULT kRuntimeNotFound = static_cast<HRESULT>(0x80070002UL);
// A runtime whose engine library lacks the environment entry point:
// HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND).
inline constexpr HRESULT kRuntimeWithoutEntryPoint = static_cast<HRESULT>(0x8007007FUL);

inline constexpr wchar_t kWebView2PolicyKey[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2";

// Where an override came from, in order of precedence.
enum class OverrideOrigin { kMachinePolicy, kUserPolicy, kEnvironment };

struct RuntimeOverride {
  std::wstring value;
  OverrideOrigin origin;
};

struct RuntimeOverrides {
  std::optional<RuntimeOverride> browser_executable_folder;
  std::optional<RuntimeOverride> release_channel_preference;
  std::optional<RuntimeOverride> user_data_folder;
};

// Where the policies are read; tests point both at keys of their own.
struct PolicyLocations {
  HKEY machine_root = HKEY_LOCAL_MACHINE;
  std::wstring machine_key = kWebView2PolicyKey;
  HKEY user_root = HKEY_CURRENT_USER;
  std::wstring user_key = kWebView2PolicyKey;
  // The value name: the program's file name, e.g. "Velmor.exe".
  std::wstring program_name;
};

RuntimeOverrides read_runtime_overrides(const PolicyLocations& policies);

// "machine policy", "user policy", "WEBVIEW2_…" (the variable's name).
std::string override_origin_text(OverrideOrigin origin, const wchar_t* variable);

// A registry key where an installed channel records itself: value "pv" is
// its version, value "location" (when present) the folder holding one
// sub-folder per version.
struct RuntimeRegistration {
  HKEY root;
  std::wstring subkey;
  std::wstring fallback_location;  // used when the key has no "location"
  int channel = 0;                 // 0 = the WebView2 Runtime … 3 = Canary
};

struct RuntimeSearch {
  RuntimeSearch() = default;
  // Without a program name no policy applies (the environment still does).
  RuntimeSearch(std::vector<RuntimeRegistration> in_order, PolicyLocations policy_locations = {})  // NOLINT
      : registrations(std::move(in_order)), policies(std::move(policy_locations)) {}

  std::vector<RuntimeRegistration> registrations;  // in the default order
  PolicyLocations policies;
};

// The documented search for `program_name` (default: this program's own
// file name).
RuntimeSearch default_runtime_search(std::wstring program_name = {});

// A loaded runtime entry point that creates engine environments.
class Runtime {
 public:
  const std::wstring& library_path() const { return library_path_; }
  // The folder of the runtime's version (holding msedgewebview2.exe).
  const std::wstring& folder() const { return folder_; }
  // Its version, "" when it cannot be read.
  const std::wstring& version() const { return version_; }
  // How it was chosen: "installed, per machine", "BrowserExecutableFolder
  // machine policy", …
  const std::string& chosen_by() const { return chosen_by_; }
  // The profile folder every environment gets instead of the program's
  // own, when an override names one.
  const std::optional<RuntimeOverride>& user_data_override() const { return user_data_override_; }

  // Starts creating an environment whose profile lives in user_data_folder
  // (nullptr: the engine's default) unless an override names another. The
  // handler is called with the result, normally later from the message
  // loop.
  HRESULT create_environment(const wchar_t* user_data_folder,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

 private:
  friend Result<Runtime> find_runtime(const RuntimeSearch& search, HRESULT* failure);
  // checkRunningInstance is a C++ bool in the engine; passing it as a full
  // register-wide int is read correctly either way.
  using EngineEntry = HRESULT(STDMETHODCALLTYPE*)(BOOL check_running_instance, int runtime_type,
                                                   PCWSTR user_data_folder, IUnknown* options,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

  Runtime() = default;

  std::wstring library_path_;
  std::wstring folder_;
  std::wstring version_;
  std::string chosen_by_;
  std::optional<RuntimeOverride> user_data_override_;
  int runtime_type_ = 0;
  win::Library library_;
  EngineEntry engine_entry_ = nullptr;
};

// The runtime the overrides name, else the first installed channel whose
// engine library loads and exports the environment entry point. The error
// says what was missing; `failure` (when given) gets kRuntimeNotFound or,
// where a runtime was there but unusable, kRuntimeWithoutEntryPoint.
Result<Runtime> find_runtime(const RuntimeSearch& search, HRESULT* failure = nullptr);

}  // namespace shell::webview2
