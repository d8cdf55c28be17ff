#include "shell/webview2/runtime.h"

#include <knownfolders.h>
#include <shlobj.h>

#include "shell/webview2/win_text.h"

namespace shell::webview2 {
namespace {

// The Evergreen WebView2 Runtime's client id with EdgeUpdate.
constexpr wchar_t kRuntimeClientId[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr int kInstalledRuntime = 0;  // runtimeType of the engine's entry point

struct KeyDeleter {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using KeyHandle = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyDeleter>;

template <class Function>
Function find_export(HMODULE module, const char* name) {
  // Through the generic function-pointer type, which may be converted to any
  // other function-pointer type.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::optional<std::wstring> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::wstring> result;
  if (SUCCEEDED(hr) && path != nullptr && path[0] != L'\0') result.emplace(path);
  CoTaskMemFree(path);  // also after a failure, as the function asks
  return result;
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

std::wstring exe_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

ModuleHandle load_library(const std::wstring& path) {
  // The engine's own folder first for its dependencies.
  return ModuleHandle(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

bool file_exists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::optional<std::wstring> user_data_folder(std::string_view identifier) {
  if (identifier.empty()) return std::nullopt;
  auto folder = known_folder(FOLDERID_LocalAppData);
  if (!folder) return std::nullopt;
  *folder += L'\\';
  *folder += win::to_utf16(identifier);
  return folder;
}

RuntimeSearch default_runtime_search() {
  RuntimeSearch search;
  search.loader_folder = exe_folder();
  const std::wstring program_files = known_folder(FOLDERID_ProgramFilesX86).value_or(L"");
  const std::wstring local_app_data = known_folder(FOLDERID_LocalAppData).value_or(L"");
  search.registrations.push_back(
      {HKEY_LOCAL_MACHINE, std::wstring(L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\") + kRuntimeClientId,
       program_files.empty() ? L"" : program_files + L"\\Microsoft\\EdgeWebView\\Application"});
  search.registrations.push_back(
      {HKEY_CURRENT_USER, std::wstring(L"Software\\Microsoft\\EdgeUpdate\\Clients\\") + kRuntimeClientId,
       local_app_data.empty() ? L"" : local_app_data + L"\\Microsoft\\EdgeWebView\\Application"});
  return search;
}

Result<Runtime> find_runtime(const RuntimeSearch& search) {
  if (!search.loader_folder.empty()) {
    std::wstring path = search.loader_folder + L"\\WebView2Loader.dll";
    if (file_exists(path)) {
      if (ModuleHandle module = load_library(path)) {
        auto entry = find_export<Runtime::LoaderEntry>(module.get(), "CreateCoreWebView2EnvironmentWithOptions");
        if (entry != nullptr) {
          Runtime runtime(Runtime::Kind::Loader, std::move(path), std::move(module));
          runtime.loader_entry_ = entry;
          return runtime;
        }
      }
    }
  }

  for (const auto& registration : search.registrations) {
    HKEY raw_key = nullptr;
    if (RegOpenKeyExW(registration.root, registration.subkey.c_str(), 0, KEY_QUERY_VALUE, &raw_key) !=
        ERROR_SUCCESS) {
      continue;
    }
    const KeyHandle key(raw_key);
    const auto version = read_string(key.get(), L"pv");
    // An uninstalled runtime leaves its key behind with version 0.0.0.0.
    if (!version || version->empty() || *version == L"0.0.0.0") continue;
    const std::wstring location = read_string(key.get(), L"location").value_or(registration.fallback_location);
    if (location.empty()) continue;

    std::wstring path = location + L"\\" + *version + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    if (!file_exists(path)) continue;
    ModuleHandle module = load_library(path);
    if (!module) continue;
    auto entry = find_export<Runtime::EngineEntry>(module.get(), "CreateWebViewEnvironmentWithOptionsInternal");
    if (entry == nullptr) continue;
    Runtime runtime(Runtime::Kind::Installed, std::move(path), std::move(module));
    runtime.engine_entry_ = entry;
    return runtime;
  }
  return Error{win::hresult_text("the WebView2 Runtime was not found", kRuntimeNotFound)};
}

HRESULT Runtime::create_environment(const wchar_t* user_data_folder,
                                    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
  if (loader_entry_ != nullptr) return loader_entry_(nullptr, user_data_folder, nullptr, handler);
  if (engine_entry_ != nullptr) return engine_entry_(TRUE, kInstalledRuntime, user_data_folder, nullptr, handler);
  return kRuntimeNotFound;
}

}  // namespace shell::webview2
