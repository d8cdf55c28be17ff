/*
 * Finds the WebView2 engine library on this machine and starts an environment through its entry
 * point. default_runtime_search() gathers where to look; find_runtime() reads the overrides from
 * the environment and the policies, then loads the engine from the folder an override names, or
 * goes through the EdgeUpdate registrations until one loads. The Runtime it returns carries the
 * library, the entry point and the overrides that create_environment() applies later. The
 * precedence rules get their values through two replaceable readers, so they can run without the
 * registry.
 */
#include "shell/webview2/runtime.h"

#include <knownfolders.h>
#include <shobjidl.h>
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
// An entry's position is its channel number: default_runtime_search() counts through this table,
// and kNames, kChannelCount and the digits of a ReleaseChannels list follow the same order. They
// have to change together.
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
// nullptr: no such place for this override.
constexpr OverrideName kBrowserExecutableFolder{L"BrowserExecutableFolder", L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"};
constexpr OverrideName kChannelSearchKind{L"ChannelSearchKind", L"WEBVIEW2_CHANNEL_SEARCH_KIND"};
constexpr OverrideName kReleaseChannels{L"ReleaseChannels", nullptr};
constexpr OverrideName kReleaseChannelPreference{nullptr, L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"};
constexpr OverrideName kAdditionalBrowserArguments{L"AdditionalBrowserArguments",
                                                   L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"};
constexpr OverrideName kUserDataFolder{L"UserDataFolder", L"WEBVIEW2_USER_DATA_FOLDER"};
constexpr int kChannelCount = 4;

// A failure gives an empty string, which default_runtime_search() turns into an empty fallback
// location and find_runtime() then skips.
std::wstring known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  const win::CoTaskMemory<wchar_t> path(raw);  // freed after a failure too
  return SUCCEEDED(hr) && path ? std::wstring(path.get()) : std::wstring();
}

// Asks twice, first for the size in bytes, then for the text. A reported 28 bytes gives a buffer
// of 28 / 2 + 1 = 15 characters, and the cut at the first null removes what is left over. A value
// that is missing, is not a string, or outgrows the buffer between the calls gives nullopt.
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

// A policy value: a string, or (the channel settings) a number.
std::optional<std::wstring> read_policy(HKEY root, const std::wstring& key, const wchar_t* policy,
                                        const std::wstring& value_name) {
  HKEY raw_key = nullptr;
  // The policy is a subkey of its own, and the app id is the name of a value inside it.
  const std::wstring subkey = key + L"\\" + policy;
  if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE, &raw_key) != ERROR_SUCCESS) return std::nullopt;
  const win::KeyHandle opened(raw_key);
  DWORD number = 0;
  DWORD size = sizeof number;
  // A number becomes its decimal text, so a DWORD of 1 and the string "1" are the same to
  // channel_search_order(). A value of another type fails this read and is tried as a string.
  if (RegGetValueW(opened.get(), nullptr, value_name.c_str(), RRF_RT_REG_DWORD, nullptr, &number, &size) ==
      ERROR_SUCCESS) {
    return std::to_wstring(number);
  }
  auto text = read_string(opened.get(), value_name.c_str());
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::optional<std::wstring> read_variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size <= 1) return std::nullopt;  // unset or empty
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  // On success the length leaves out the terminator: "1" has size 2 and length 1. A length of
  // `size` or more means the variable grew between the two calls and did not fit.
  if (length == 0 || length >= size) return std::nullopt;
  value.resize(length);
  return value;
}

// The first non-empty value wins: the environment variable, then the machine policy for the app
// ids in turn, then the user policy likewise. Scope outranks the id, so a machine policy for "*"
// beats a user policy that names the program. An empty value counts as unset and the search goes
// on.
std::optional<RuntimeOverride> resolve_override(const OverrideSources& sources,
                                                const std::vector<std::wstring>& app_ids, const OverrideName& name) {
  if (name.variable != nullptr && sources.variable) {
    if (auto value = sources.variable(name.variable); value && !value->empty()) {
      return RuntimeOverride{std::move(*value), OverrideOrigin::kEnvironment};
    }
  }
  if (name.policy == nullptr || !sources.policy) return std::nullopt;
  for (const OverrideOrigin scope : {OverrideOrigin::kMachinePolicy, OverrideOrigin::kUserPolicy}) {
    for (const std::wstring& app_id : app_ids) {
      if (auto value = sources.policy(scope, name.policy, app_id); value && !value->empty()) {
        return RuntimeOverride{std::move(*value), scope};
      }
    }
  }
  return std::nullopt;
}

// Wants a separator after the drive's colon, or two at the start: "C:\rt" and "\\server\share"
// pass, while "C:rt" and "\rt" count as relative.
bool is_absolute(const std::wstring& path) {
  const bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
  const bool unc = path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
  return drive || unc;
}

bool file_exists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Stops at three characters so that "C:\" keeps its separator; a bare "C:" would mean the drive's
// current directory.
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
  // Each 32-bit field packs two parts. For 120.0.2210.91 the first is 120 * 65536 + 0 and the
  // second 2210 * 65536 + 91. `info` points into `block`, so the numbers have to be read while the
  // block lives.
  return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionMS)) +
         L"." + std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionLS));
}

std::string registration_text(const RuntimeRegistration& registration) {
  static constexpr const char* kNames[] = {"WebView2 Runtime", "Edge Beta", "Edge Dev", "Edge Canary"};
  // Keeps the index within kNames for a registration whose channel lies outside 0 to 3.
  const int channel = std::clamp(registration.channel, 0, 3);
  return std::string("installed ") + kNames[channel] +
         (registration.root == HKEY_LOCAL_MACHINE ? ", per machine" : ", per user");
}

}  // namespace

RuntimeOverrides resolve_runtime_overrides(const OverrideSources& sources, const std::vector<std::wstring>& app_ids) {
  RuntimeOverrides result;
  result.browser_executable_folder = resolve_override(sources, app_ids, kBrowserExecutableFolder);
  result.channel_search_kind = resolve_override(sources, app_ids, kChannelSearchKind);
  result.release_channels = resolve_override(sources, app_ids, kReleaseChannels);
  result.release_channel_preference = resolve_override(sources, app_ids, kReleaseChannelPreference);
  result.additional_browser_arguments = resolve_override(sources, app_ids, kAdditionalBrowserArguments);
  result.user_data_folder = resolve_override(sources, app_ids, kUserDataFolder);
  return result;
}

std::vector<std::wstring> policy_app_ids(const PolicyLocations& policies) {
  // Without the program's name no policy is ours, not even "*".
  if (policies.program_name.empty()) return {};
  std::vector<std::wstring> ids;
  // Most specific first, since resolve_override() stops at the first id with a value: within one
  // scope, a policy for the program beats the one for "*".
  if (!policies.app_user_model_id.empty()) ids.push_back(policies.app_user_model_id);
  ids.push_back(policies.program_name);
  ids.emplace_back(L"*");
  return ids;
}

RuntimeOverrides read_runtime_overrides(const PolicyLocations& policies) {
  OverrideSources sources;
  sources.variable = read_variable;
  // A reference is enough here: the reader goes away when this call returns, and the result holds
  // strings of its own.
  sources.policy = [&policies](OverrideOrigin scope, const wchar_t* policy, const std::wstring& app_id) {
    const bool machine = scope == OverrideOrigin::kMachinePolicy;
    return read_policy(machine ? policies.machine_root : policies.user_root,
                       machine ? policies.machine_key : policies.user_key, policy, app_id);
  };
  return resolve_runtime_overrides(sources, policy_app_ids(policies));
}

Result<std::wstring> browser_folder_path(const std::wstring& value, const std::wstring& program_folder,
                                         HRESULT* failure) {
  std::wstring folder = without_trailing_separator(value);
  // With a program folder of C:\app, "runtime" becomes C:\app\runtime. When the program's folder
  // is unknown the value stays relative.
  if (!is_absolute(folder) && !program_folder.empty()) {
    folder = without_trailing_separator(program_folder) + L"\\" + folder;
  }
  // The comparison uses a lowered copy, and the folder is returned in its own spelling. The added
  // separator lets a path that ends in \Edge\Application match as well; \Edge Beta\Application
  // does not, because the pattern wants a separator right after "edge".
  std::wstring lowered = folder + L"\\";
  std::replace(lowered.begin(), lowered.end(), L'/', L'\\');
  CharLowerBuffW(lowered.data(), static_cast<DWORD>(lowered.size()));
  if (lowered.find(L"\\edge\\application\\") != std::wstring::npos) {
    if (failure != nullptr) *failure = kEdgeFolderNotSupported;
    return Error{win::hresult_text("the browser folder " + win::to_utf8(folder) +
                                       " is Microsoft Edge's own, which WebView2 cannot use",
                                   kEdgeFolderNotSupported)};
  }
  return folder;
}

// A list of "2, 0,2,7" yields 2 and 0, drops the repeat and the 7, and is sorted to 0, 2; a search
// kind of "1" then makes it 2, 0. The order within the list has no effect.
std::vector<int> channel_search_order(const RuntimeOverrides& overrides) {
  std::vector<int> channels;
  if (overrides.release_channels) {
    // "0,2": only the listed channels; anything else in the list is ignored.
    const std::wstring& list = overrides.release_channels->value;
    // Runs up to and including at == size, so an empty list or a trailing comma gives one last
    // empty item, which the length check below drops.
    for (std::size_t at = 0; at <= list.size();) {
      std::size_t end = list.find(L',', at);
      if (end == std::wstring::npos) end = list.size();
      std::wstring item = list.substr(at, end - at);
      item.erase(0, item.find_first_not_of(L' '));
      // An item of spaces alone is already empty here; find_last_not_of() then returns npos, and
      // npos + 1 wraps to 0, a valid start for erase().
      item.erase(item.find_last_not_of(L' ') + 1);
      if (item.size() == 1 && item[0] >= L'0' && item[0] < L'0' + kChannelCount) {
        const int channel = item[0] - L'0';
        if (std::find(channels.begin(), channels.end(), channel) == channels.end()) channels.push_back(channel);
      }
      at = end + 1;
    }
    std::sort(channels.begin(), channels.end());
  }
  if (channels.empty()) {
    // Unset, or a list naming no channel at all: every channel.
    for (int channel = 0; channel < kChannelCount; ++channel) channels.push_back(channel);
  }
  // 1: the least stable channel first. The search kind, where set, decides;
  // the older preference only without it.
  const auto& kind = overrides.channel_search_kind ? overrides.channel_search_kind : overrides.release_channel_preference;
  // With a search kind of "0" and a preference of "1" the order is not reversed, as the preference
  // is not looked at.
  if (kind && kind->value == L"1") std::reverse(channels.begin(), channels.end());
  return channels;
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
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A returned length of MAX_PATH means the path was cut short, and it is then treated as unknown.
  // The program folder stays empty, and so does the program name unless the caller gave one;
  // without a name policy_app_ids() yields no ids.
  const std::wstring full(path, length < MAX_PATH ? length : 0);
  const std::size_t separator = full.find_last_of(L"\\/");
  if (program_name.empty()) program_name = full.substr(separator == std::wstring::npos ? 0 : separator + 1);
  RuntimeSearch search;
  search.policies.program_name = std::move(program_name);
  if (separator != std::wstring::npos) search.policies.program_folder = full.substr(0, separator);
  PWSTR app_id = nullptr;
  // Set only by programs that choose one; Velmor does not, which leaves the
  // file name and "*".
  if (SUCCEEDED(GetCurrentProcessExplicitAppUserModelID(&app_id)) && app_id != nullptr) {
    const win::CoTaskMemory<wchar_t> owned(app_id);
    search.policies.app_user_model_id = owned.get();
  } else if (app_id != nullptr) {
    CoTaskMemFree(app_id);
  }
  const std::wstring program_files = known_folder(FOLDERID_ProgramFilesX86);
  const std::wstring local_app_data = known_folder(FOLDERID_LocalAppData);
  int channel = 0;
  for (const auto& [client_id, folder] : kChannels) {
    // The machine entry goes in before the user's, and find_runtime() keeps that order within a
    // channel. An unknown base folder gives an empty fallback, where adding `folder` to it would
    // give a path from the current drive's root.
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

// A folder named by an override is final: it loads or the call fails. Otherwise the first
// registration whose engine loads is used. On failure the error carries the message and `failure`,
// when not null, receives the code; on success `failure` is not written.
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
      // Remembers the first engine that was present but could not be used. If no other candidate
      // loads, this text is reported in place of a plain "not found".
      if (!unusable) {
        unusable = "the WebView2 Runtime at " + win::to_utf8(path) +
                   (runtime.library_ ? std::string(" has no entry point ") + kEntryPoint : " cannot be loaded");
      }
      // Lets go of the rejected library, so the next candidate starts from an empty one.
      runtime.library_ = win::Library();
      return false;
    }
    runtime.library_path_ = path;
    return true;
  };

  // Set before a runtime is chosen, so that both ways of finding one hand the overrides on to
  // create_environment().
  runtime.user_data_override_ = overrides.user_data_folder;
  runtime.additional_arguments_ = overrides.additional_browser_arguments;
  if (const auto& folder_override = overrides.browser_executable_folder) {
    // A folder named by an administrator or the user is the runtime to use;
    // an installed one is not tried instead.
    const std::string origin =
        "BrowserExecutableFolder " + override_origin_text(folder_override->origin, kBrowserExecutableFolder.variable);
    HRESULT refused = S_OK;
    auto named = browser_folder_path(folder_override->value, search.policies.program_folder, &refused);
    if (!named) {
      // Does not go through failed(): the message from browser_folder_path() was already built
      // with its code, and just the origin is added.
      if (failure != nullptr) *failure = refused;
      return Error{named.error().message + " (named by " + origin + ")"};
    }
    const std::wstring folder = std::move(named).value();
    if (!load(folder + kEngineInFolder)) {
      if (unusable) return failed(kRuntimeWithoutEntryPoint, *unusable + " (named by " + origin + ")");
      return failed(kRuntimeNotFound, "the WebView2 Runtime was not found in " + win::to_utf8(folder) +
                                          " (named by " + origin + ")");
    }
    runtime.folder_ = folder;
    // No registry entry gives the version on this path, so it comes from the engine file. It may
    // be empty, which does not keep the runtime from being used.
    runtime.version_ = file_version(runtime.library_path_);
    runtime.chosen_by_ = origin;
    runtime.runtime_type_ = kRuntimeInFolder;
    return runtime;
  }

  // Per channel in the search's order, each channel's registrations in
  // theirs (per machine before per user).
  std::vector<RuntimeRegistration> order;
  for (const int channel : channel_search_order(overrides)) {
    for (const auto& registration : search.registrations) {
      if (registration.channel == channel) order.push_back(registration);
    }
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
    // The fallback applies when the value cannot be read; a location that is present but empty
    // skips the registration.
    const std::wstring location = read_string(key.get(), L"location").value_or(registration.fallback_location);
    if (location.empty()) continue;
    // A location of C:\rt\Application with version 120.0.2210.91 leads to
    // C:\rt\Application\120.0.2210.91, and the engine's fixed subpath is added to that.
    const std::wstring folder = without_trailing_separator(location) + L"\\" + *version;
    // A registration whose engine file is gone or unusable does not end the search; the next one
    // in `order` gets its turn.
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
  // The override wins over the caller's folder. The pointer refers to a string this Runtime owns,
  // so the object has to last through the entry call.
  const wchar_t* folder = user_data_override_ ? user_data_override_->value.c_str() : user_data_folder;
  // Our entry call passes no options object, so the engine takes extra
  // arguments from the variable the loader documents for them; a policy's
  // arguments are handed on the same way (the browser process inherits
  // the variable).
  if (additional_arguments_ && additional_arguments_->origin != OverrideOrigin::kEnvironment) {
    // Arguments that came from the environment are in the variable already. Setting it affects the
    // whole process and is not undone, so a later find_runtime() here reads these arguments back
    // with the environment as their origin.
    if (!SetEnvironmentVariableW(kAdditionalBrowserArguments.variable, additional_arguments_->value.c_str())) {
      return HRESULT_FROM_WIN32(GetLastError());
    }
  }
  // Success says that the start was accepted; the environment, or a later error, arrives through
  // `handler`.
  return engine_entry_(TRUE, runtime_type_, folder, nullptr, handler);
}

}  // namespace shell::webview2
