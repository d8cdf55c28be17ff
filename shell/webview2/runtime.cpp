#include "shell/webview2/runtime.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <optional>

#include "shell/platform/win/handles.h"
#include "shell/platform/win/text.h"

namespace shell::webview2 {
namespace {

// The Evergreen WebView2 Runtime's client id with EdgeUpdate.
constexpr wchar_t kRuntimeClientId[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr int kInstalledRuntime = 0;  // runtimeType of the engine's entry point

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

bool file_exists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

RuntimeSearch default_runtime_search() {
  RuntimeSearch search;
  const std::wstring program_files = known_folder(FOLDERID_ProgramFilesX86);
  const std::wstring local_app_data = known_folder(FOLDERID_LocalAppData);
  search.registrations.push_back(
      {HKEY_LOCAL_MACHINE, std::wstring(L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\") + kRuntimeClientId,
       program_files.empty() ? L"" : program_files + L"\\Microsoft\\EdgeWebView\\Application"});
  search.registrations.push_back(
      {HKEY_CURRENT_USER, std::wstring(L"Software\\Microsoft\\EdgeUpdate\\Clients\\") + kRuntimeClientId,
       local_app_data.empty() ? L"" : local_app_data + L"\\Microsoft\\EdgeWebView\\Application"});
  return search;
}

Result<Runtime> find_runtime(const RuntimeSearch& search) {
  for (const auto& registration : search.registrations) {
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

    std::wstring path = location + L"\\" + *version + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    if (!file_exists(path)) continue;
    // The engine's own folder first for its dependencies.
    win::Library library = win::Library::at_path(path);
    if (!library) continue;
    const auto entry = library.function<Runtime::EngineEntry>("CreateWebViewEnvironmentWithOptionsInternal");
    if (entry == nullptr) continue;
    return Runtime(std::move(path), std::move(library), entry);
  }
  return Error{win::hresult_text("the WebView2 Runtime was not found", kRuntimeNotFound)};
}

HRESULT Runtime::create_environment(const wchar_t* user_data_folder,
                                    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
  if (engine_entry_ == nullptr) return kRuntimeNotFound;
  return engine_entry_(TRUE, kInstalledRuntime, user_data_folder, nullptr, handler);
}

}  // namespace shell::webview2
