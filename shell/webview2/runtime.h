#pragma once
// Finding the WebView2 runtime and creating environments the way Microsoft
// documents its loader (CreateCoreWebView2EnvironmentWithOptions), written
// here without the loader library:
//
// 1. The documented overrides, each from the first place that sets it: the
//    environment variable, then the machine's policy (HKLM), then the
//    user's (HKCU), both under
//    Software\Policies\Microsoft\Edge\WebView2\<policy> with a value named
//    after the program: its AppUserModelID, its file name ("Velmor.exe"),
//    then "*" for every program:
//      BrowserExecutableFolder     WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
//      ChannelSearchKind           WEBVIEW2_CHANNEL_SEARCH_KIND
//      ReleaseChannels             (policy only)
//      (variable only)             WEBVIEW2_RELEASE_CHANNEL_PREFERENCE
//      AdditionalBrowserArguments  WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS
//      UserDataFolder              WEBVIEW2_USER_DATA_FOLDER
//    An override wins over what the program itself passes.
// 2. A browser executable folder (relative: to the program's folder): the
//    runtime in that folder, nothing else. Edge's own folder
//    (…\Edge\Application\…) is refused with ERROR_NOT_SUPPORTED, as the
//    loader does.
// 3. Otherwise the installed channels registered with EdgeUpdate, per
//    machine then per user for each: the WebView2 Runtime, then Edge Beta,
//    Dev and Canary (only those ReleaseChannels lists, "0,1,2,3"); a channel
//    search kind of 1 (or a release channel preference of 1) reverses the
//    channels' order.
// Nothing is looked for in the program's folder: a WebView2Loader.dll
// placed there would run inside this process.

#include <windows.h>

#include <functional>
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

// HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED): a browser folder that is Edge's
// own installation, which is no WebView2 runtime.
inline constexpr HRESULT kEdgeFolderNotSupported = static_cast<HRESULT>(0x80070032UL);

// Where an override came from, in order of precedence.
enum class OverrideOrigin { kEnvironment, kMachinePolicy, kUserPolicy };

struct RuntimeOverride {
  std::wstring value;
  OverrideOrigin origin;
};

struct RuntimeOverrides {
  std::optional<RuntimeOverride> browser_executable_folder;
  std::optional<RuntimeOverride> channel_search_kind;
  std::optional<RuntimeOverride> release_channels;
  std::optional<RuntimeOverride> release_channel_preference;
  std::optional<RuntimeOverride> additional_browser_arguments;
  std::optional<RuntimeOverride> user_data_folder;
};

// Where the overrides are read from, as plain lookups (tests give tables).
struct OverrideSources {
  // The environment variable `name`; nullopt when unset or empty.
  std::function<std::optional<std::wstring>(const wchar_t* name)> variable;
  // Policy `policy`'s value named `app_id` in the machine's or the user's
  // policies (`scope`); nullopt when absent or empty.
  std::function<std::optional<std::wstring>(OverrideOrigin scope, const wchar_t* policy, const std::wstring& app_id)>
      policy;
};

// Each override from the first place that sets it; `app_ids` in the order
// their policy values are looked for (none: no policy applies).
RuntimeOverrides resolve_runtime_overrides(const OverrideSources& sources, const std::vector<std::wstring>& app_ids);

// The folder a BrowserExecutableFolder value names: without trailing
// separators, a relative one under `program_folder`. Edge's own folder:
// kEdgeFolderNotSupported.
Result<std::wstring> browser_folder_path(const std::wstring& value, const std::wstring& program_folder,
                                         HRESULT* failure = nullptr);

// Which channels to search (0 = the WebView2 Runtime … 3 = Canary), in
// the order to search them.
std::vector<int> channel_search_order(const RuntimeOverrides& overrides);

// Where the policies are read; tests point both at keys of their own.
struct PolicyLocations {
  HKEY machine_root = HKEY_LOCAL_MACHINE;
  std::wstring machine_key = kWebView2PolicyKey;
  HKEY user_root = HKEY_CURRENT_USER;
  std::wstring user_key = kWebView2PolicyKey;
  // The program's file name, e.g. "Velmor.exe"; empty: no policy applies.
  std::wstring program_name;
  // The process's explicit AppUserModelID, when it has one.
  std::wstring app_user_model_id;
  // A relative BrowserExecutableFolder is relative to this folder (the
  // program's own).
  std::wstring program_folder;
};

// The value names a policy is looked up under, in order: the
// AppUserModelID, the program's file name, "*".
std::vector<std::wstring> policy_app_ids(const PolicyLocations& policies);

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
  // The browser's extra command-line arguments an override names.
  const std::optional<RuntimeOverride>& additional_arguments() const { return additional_arguments_; }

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
  std::optional<RuntimeOverride> additional_arguments_;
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
