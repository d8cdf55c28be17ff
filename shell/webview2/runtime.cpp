#include "shell/webview2/runtime.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <optional>

#include "shell/platform/win/handles.h"
#include "shell/platform/win/text.h"

namespace shell::webview2 {
namespace {

// EdgeUpdate client ids: the Evergreen WebView2 Runtime, then the Edge
// preview channels, which carry a runtime of their own. With the folder each
// installs to when its key names none (per machine under Program Files
// (x86), per user under the local application data folder).
struct Channel {
  const wchar_t* client_id;
  const wchar_t* folder;
};
constexpr Channel kChannels[] = {
    {L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L"\\Microsoft\\EdgeWebView\\Application"},
    {L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}", L"\\Microsoft\\Edge Beta\\Application"},
    {L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", L"\\Microsoft\\Edge Dev\\Application"},
    {L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}", L"\\Microsoft\\Edge SxS\\Application"},
};

// runtimeType of the engine's entry point: a runtime installed and kept up
// to date by EdgeUpdate, or one in a folder named by an override.
constexpr int kInstalledRuntime = 0;
constexpr int kRuntimeInFolder = 1;

constexpr char kEntryPoint[] = "CreateWebViewEnvironmentWithOptionsInternal";
constexpr wchar_t kEngineInFolder[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

struct OverrideName {
  const wchar_t* policy;
  const wchar_t* variable;
};
constexpr OverrideName kBrowserExecutableFolder{L"BrowserExecutableFolder", L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"};
constexpr OverrideName kReleaseChannelPreference{L"ReleaseChannelPreference", L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"};
constexpr OverrideName kUserDataFolder{L"UserDataFolder", L"WEBVIEW2_USER_DATA_FOLDER"};

std::wstring known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  const win::CoTaskMemory<wchar_t> path(raw);  // freed after a failure too
  return SUCCEEDED(hr) && path ? std::wstring(path.get()) : std::wstring();
}

std::optional<std::wstring> read_string(HKEY key, const wchar_t* name) {
  DWORD size = 0;
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

// A policy value: a string, or (the release channel) a number.
std::optional<std::wstring> read_policy(HKEY root, const std::wstring& key, const wchar_t* policy,
                                        const std::wstring& program_name) {
  if (program_name.empty()) return std::nullopt;
  HKEY raw_key = nullptr;
  const std::wstring subkey = key + L"\\" + policy;
  if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE, &raw_key) != ERROR_SUCCESS) return std::nullopt;
  const win::KeyHandle opened(raw_key);
  DWORD number = 0;
  DWORD size = sizeof number;
  if (RegGetValueW(opened.get(), nullptr, program_name.c_str(), RRF_RT_REG_DWORD, nullptr, &number, &size) ==
      ERROR_SUCCESS) {
    return std::to_wstring(number);
  }
  auto text = read_string(opened.get(), program_name.c_str());
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::optional<std::wstring> read_variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size <= 1) return std::nullopt;  // unset or empty
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  value.resize(length);
  return value;
}

std::optional<RuntimeOverride> read_override(const PolicyLocations& policies, const OverrideName& name) {
  if (auto value = read_policy(policies.machine_root, policies.machine_key, name.policy, policies.program_name)) {
    return RuntimeOverride{std::move(*value), OverrideOrigin::kMachinePolicy};
  }
  if (auto value = read_policy(policies.user_root, policies.user_key, name.policy, policies.program_name)) {
    return RuntimeOverride{std::move(*value), OverrideOrigin::kUserPolicy};
  }
  if (auto value = read_variable(name.variable)) return RuntimeOverride{std::move(*value), OverrideOrigin::kEnvironment};
  return std::nullopt;
}

bool file_exists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring without_trailing_separator(std::wstring folder) {
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder;
}

// The file version of `path` ("120.0.2210.91"), "" when it has none.
std::wstring file_version(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr) return {};
  return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionMS)) +
         L"." + std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionLS));
}

std::string registration_text(const RuntimeRegistration& registration) {
  static constexpr const char* kNames[] = {"WebView2 Runtime", "Edge Beta", "Edge Dev", "Edge Canary"};
  const int channel = std::clamp(registration.channel, 0, 3);
  return std::string("installed ") + kNames[channel] +
         (registration.root == HKEY_LOCAL_MACHINE ? ", per machine" : ", per user");
}

}  // namespace

RuntimeOverrides read_runtime_overrides(const PolicyLocations& policies) {
  return {read_override(policies, kBrowserExecutableFolder), read_override(policies, kReleaseChannelPreference),
          read_override(policies, kUserDataFolder)};
}

std::string override_origin_text(OverrideOrigin origin, const wchar_t* variable) {
  switch (origin) {
    case OverrideOrigin::kMachinePolicy:
      return "machine policy";
    case OverrideOrigin::kUserPolicy:
      return "user policy";
    case OverrideOrigin::kEnvironment:
      return win::to_utf8(variable);
  }
  return {};
}

RuntimeSearch default_runtime_search(std::wstring program_name) {
  if (program_name.empty()) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring full(path, length);
    program_name = full.substr(full.find_last_of(L"\\/") + 1);
  }
  RuntimeSearch search;
  search.policies.program_name = std::move(program_name);
  const std::wstring program_files = known_folder(FOLDERID_ProgramFilesX86);
  const std::wstring local_app_data = known_folder(FOLDERID_LocalAppData);
  int channel = 0;
  for (const auto& [client_id, folder] : kChannels) {
    search.registrations.push_back(
        {HKEY_LOCAL_MACHINE, std::wstring(L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\") + client_id,
         program_files.empty() ? L"" : program_files + folder, channel});
    search.registrations.push_back(
        {HKEY_CURRENT_USER, std::wstring(L"Software\\Microsoft\\EdgeUpdate\\Clients\\") + client_id,
         local_app_data.empty() ? L"" : local_app_data + folder, channel});
    ++channel;
  }
  return search;
}

Result<Runtime> find_runtime(const RuntimeSearch& search, HRESULT* failure) {
  const RuntimeOverrides overrides = read_runtime_overrides(search.policies);
  auto failed = [failure](HRESULT code, std::string message) -> Result<Runtime> {
    if (failure != nullptr) *failure = code;
    return Error{win::hresult_text(message, code)};
  };
  // Loads the engine at `path`; false when the file is not there.
  Runtime runtime;
  std::optional<std::string> unusable;
  auto load = [&](const std::wstring& path) {
    if (!file_exists(path)) return false;
    // The engine's own folder first for its dependencies.
    runtime.library_ = win::Library::at_path(path);
    runtime.engine_entry_ = runtime.library_.function<Runtime::EngineEntry>(kEntryPoint);
    if (runtime.engine_entry_ == nullptr) {
      if (!unusable) {
        unusable = "the WebView2 Runtime at " + win::to_utf8(path) +
                   (runtime.library_ ? std::string(" has no entry point ") + kEntryPoint : " cannot be loaded");
      }
      runtime.library_ = win::Library();
      return false;
    }
    runtime.library_path_ = path;
    return true;
  };

  runtime.user_data_override_ = overrides.user_data_folder;
  if (const auto& folder_override = overrides.browser_executable_folder) {
    // A folder named by an administrator or the user is the runtime to use;
    // an installed one is not tried instead.
    const std::wstring folder = without_trailing_separator(folder_override->value);
    const std::string origin =
        "BrowserExecutableFolder " + override_origin_text(folder_override->origin, kBrowserExecutableFolder.variable);
    if (!load(folder + kEngineInFolder)) {
      if (unusable) return failed(kRuntimeWithoutEntryPoint, *unusable + " (named by " + origin + ")");
      return failed(kRuntimeNotFound, "the WebView2 Runtime was not found in " + win::to_utf8(folder) +
                                          " (named by " + origin + ")");
    }
    runtime.folder_ = folder;
    runtime.version_ = file_version(runtime.library_path_);
    runtime.chosen_by_ = origin;
    runtime.runtime_type_ = kRuntimeInFolder;
    return runtime;
  }

  std::vector<RuntimeRegistration> order = search.registrations;
  // 1: the least stable channel first.
  if (overrides.release_channel_preference && overrides.release_channel_preference->value == L"1") {
    std::stable_sort(order.begin(), order.end(),
                     [](const RuntimeRegistration& a, const RuntimeRegistration& b) { return a.channel > b.channel; });
  }
  for (const auto& registration : order) {
    HKEY raw_key = nullptr;
    if (RegOpenKeyExW(registration.root, registration.subkey.c_str(), 0, KEY_QUERY_VALUE, &raw_key) !=
        ERROR_SUCCESS) {
      continue;
    }
    const win::KeyHandle key(raw_key);
    const auto version = read_string(key.get(), L"pv");
    // An uninstalled runtime leaves its key behind with version 0.0.0.0.
    if (!version || version->empty() || *version == L"0.0.0.0") continue;
    const std::wstring location = read_string(key.get(), L"location").value_or(registration.fallback_location);
    if (location.empty()) continue;
    const std::wstring folder = without_trailing_separator(location) + L"\\" + *version;
    if (!load(folder + kEngineInFolder)) continue;
    runtime.folder_ = folder;
    runtime.version_ = *version;
    runtime.chosen_by_ = registration_text(registration);
    runtime.runtime_type_ = kInstalledRuntime;
    return runtime;
  }
  if (unusable) return failed(kRuntimeWithoutEntryPoint, *unusable);
  return failed(kRuntimeNotFound, "the WebView2 Runtime was not found");
}

HRESULT Runtime::create_environment(const wchar_t* user_data_folder,
                                    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
  if (engine_entry_ == nullptr) return kRuntimeNotFound;
  const wchar_t* folder = user_data_override_ ? user_data_override_->value.c_str() : user_data_folder;
  return engine_entry_(TRUE, runtime_type_, folder, nullptr, handler);
}

}  // namespace shell::webview2
