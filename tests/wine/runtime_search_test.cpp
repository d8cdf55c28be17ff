// Finding the runtime under Wine: private registrations, a stand-in engine
// library, and a planted loader never loaded.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_runtime_call.h"
#include "shell/platform/win/text.h"
#include "shell/webview2/com.h"
#include "shell/webview2/runtime.h"
#include "test_support.h"

namespace velmor::wine_test {
namespace {

using namespace shell::webview2;

using ::testing::HasSubstr;

// ---- Finding the runtime -----------------------------------------------------------


const FakeRuntimeCall& last_call_of(const Runtime& runtime) {
  // GetModuleHandleW finds a module that is already loaded and takes no reference, so the runtime
  // must still be alive here. The full path matters because each installed copy has the same file
  // name.
  HMODULE module = GetModuleHandleW(runtime.library_path().c_str());
  auto get = reinterpret_cast<FakeRuntimeCall* (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "velmor_fake_runtime_call")));
  // Static because the function returns a reference. If the export is not found, the caller reads
  // this empty record instead of calling through a null pointer.
  static const FakeRuntimeCall none{};
  return get != nullptr ? *get() : none;
}

// Each test gets its own fixture: registrations are real registry keys under HKEY_CURRENT_USER,
// and engines are DLL copies in version folders, normally below temp_. The destructor deletes the
// keys recursively, so tests need no cleanup of their own for them.
class RuntimeSearchTest : public ::testing::Test {
 protected:
  RuntimeSearchTest()
      : key_path_(L"Software\\VelmorWineTest\\" + std::to_wstring(GetCurrentProcessId())),
        engine_dll_(program_folder() + L"\\velmor_fake_engine.dll"),
        loader_dll_(program_folder() + L"\\velmor_fake_loader.dll") {}
  ~RuntimeSearchTest() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VelmorWineTest"); }

  // A client key <key_path_>\<name> with the given values.
  RuntimeRegistration registration(const std::wstring& name, const std::optional<std::wstring>& version,
                                   const std::optional<std::wstring>& location, std::wstring fallback = L"") {
    const std::wstring subkey = key_path_ + L"\\" + name;
    HKEY key = nullptr;
    // The key is created even when both values are nullopt, which gives a registration that exists
    // but says nothing. EXPECT rather than ASSERT, since ASSERT can't be used in a function that
    // returns a value.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    auto set = [&](const wchar_t* value_name, const std::wstring& value) {
      RegSetValueExW(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    };
    // nullopt leaves the value out, while an empty string writes a value that is present but
    // empty. The tests use both cases.
    if (version) set(L"pv", *version);
    if (location) set(L"location", *location);
    RegCloseKey(key);
    return {HKEY_CURRENT_USER, subkey, std::move(fallback)};
  }

  // <root>\<version>\EBWebView\x64\EmbeddedBrowserWebView.dll, copied from `dll`.
  std::wstring install(const std::wstring& root, const std::wstring& version, const std::wstring& dll) {
    std::wstring folder = root;
    for (const auto* part : {version.c_str(), L"EBWebView", L"x64"}) {
      folder += L"\\";
      folder += part;
      // CreateDirectoryW makes one level at a time, so the root must already exist. The result is
      // ignored because a folder may be there from an earlier install; a real failure shows up in
      // the copy below.
      CreateDirectoryW(folder.c_str(), nullptr);
    }
    const std::wstring path = folder + L"\\EmbeddedBrowserWebView.dll";
    EXPECT_TRUE(CopyFileW(dll.c_str(), path.c_str(), FALSE)) << GetLastError();
    return path;
  }

  std::wstring key_path_;
  std::wstring engine_dll_;
  std::wstring loader_dll_;
  TempFolder temp_;
};

TEST_F(RuntimeSearchTest, NothingInstalledIsNotFound) {
  // Two kinds of nothing: a key without values, and a missing key whose fallback folder exists but
  // holds no engine.
  const RuntimeSearch search{{registration(L"absent-values", std::nullopt, std::nullopt),
                                   {HKEY_CURRENT_USER, key_path_ + L"\\no-such-key", temp_.path()}}};
  auto runtime = find_runtime(search);
  ASSERT_FALSE(runtime);
  // 0x80070002 is the Win32 error "file not found" wrapped as an HRESULT.
  EXPECT_THAT(runtime.error().message, HasSubstr("the WebView2 Runtime was not found (HRESULT 0x80070002"));
}

TEST_F(RuntimeSearchTest, SkipsRegistrationsThatAreNotAUsableRuntime) {
  install(temp_.path(), L"0.0.0.0", engine_dll_);
  install(temp_.path(), L"120.0.1.1", loader_dll_);  // an engine library without the entry point
  const RuntimeSearch search{{
      registration(L"uninstalled", L"0.0.0.0", temp_.path()),
      registration(L"empty-version", L"", temp_.path()),
      registration(L"no-library", L"121.0.0.0", temp_.path()),
      registration(L"no-entry-point", L"120.0.1.1", temp_.path()),
      registration(L"no-location", L"120.0.1.1", std::nullopt),
  }};
  EXPECT_FALSE(find_runtime(search));
}

TEST_F(RuntimeSearchTest, UsesTheFirstInstalledEngineAndPassesTheDataFolder) {
  TempFolder other;
  const std::wstring engine = install(temp_.path(), L"120.0.2210.91", engine_dll_);
  install(other.path(), L"119.0.0.1", engine_dll_);
  // The first entry must be skipped and the second taken. The third is usable too, so list order
  // decides between them.
  const RuntimeSearch search{{registration(L"machine", L"0.0.0.0", temp_.path()),
                              registration(L"user", L"120.0.2210.91", temp_.path()),
                              registration(L"later", L"119.0.0.1", other.path())}};
  auto runtime = find_runtime(search);
  ASSERT_TRUE(runtime) << runtime.error().message;
  EXPECT_EQ(runtime.value().library_path(), engine);

  HRESULT reported = S_OK;
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](HRESULT error, ICoreWebView2Environment*) {
        reported = error;
        return S_OK;
      });
  EXPECT_EQ(runtime.value().create_environment(L"C:\\users\\me\\io.velmor.desktop", handler.get()), S_OK);
  EXPECT_EQ(reported, E_ABORT);
  const FakeRuntimeCall& call = last_call_of(runtime.value());
  EXPECT_EQ(call.calls, 1);
  EXPECT_EQ(call.runtime_type, 0);
  EXPECT_NE(call.check_running_instance, 0);
  EXPECT_TRUE(call.user_data_folder_given);
  EXPECT_EQ(std::wstring(call.user_data_folder), L"C:\\users\\me\\io.velmor.desktop");
  EXPECT_FALSE(call.options_given);
}

TEST_F(RuntimeSearchTest, WithoutALocationValueLooksInTheDefaultFolder) {
  const std::wstring engine = install(temp_.path(), L"118.0.0.0", engine_dll_);
  // With no location value, the registration's fallback folder takes its place as the root above
  // the version folder.
  auto runtime = find_runtime({{registration(L"user", L"118.0.0.0", std::nullopt, temp_.path())}});
  ASSERT_TRUE(runtime) << runtime.error().message;
  EXPECT_EQ(runtime.value().library_path(), engine);
  // No data folder: the engine chooses.
  EXPECT_EQ(runtime.value().create_environment(nullptr, nullptr), S_OK);
  EXPECT_FALSE(last_call_of(runtime.value()).user_data_folder_given);
}

TEST_F(RuntimeSearchTest, AWebView2LoaderBesideTheProgramIsNeverLoaded) {
  // A DLL planted beside the exe would run inside the process: the runtime
  // is found through its registration only.
  const std::wstring planted = program_folder() + L"\\WebView2Loader.dll";
  ASSERT_TRUE(CopyFileW(loader_dll_.c_str(), planted.c_str(), FALSE));
  // A destructor does the removal so that the planted file also goes when a later ASSERT leaves
  // the test early. It holds a reference, so planted must be declared first.
  struct Remove {
    const std::wstring& path;
    ~Remove() { DeleteFileW(path.c_str()); }
  } remove{planted};

  // The default search: no runtime is registered in the test prefix.
  const RuntimeSearch defaults = default_runtime_search();
  EXPECT_FALSE(find_runtime(defaults));
  // With a registered runtime, that one is used.
  const std::wstring engine = install(temp_.path(), L"120.0.0.0", engine_dll_);
  auto runtime = find_runtime({{registration(L"user", L"120.0.0.0", temp_.path())}});
  ASSERT_TRUE(runtime) << runtime.error().message;
  EXPECT_EQ(runtime.value().library_path(), engine);
  // The bare name matches a module of that name loaded from any folder, the full path only the
  // planted copy. Both are checked after the two searches, while the found runtime is still held.
  EXPECT_EQ(GetModuleHandleW(L"WebView2Loader.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleW(planted.c_str()), nullptr);
}

TEST(DefaultRuntimeSearch, LooksAtTheEdgeUpdateClientKeysOnly) {
  // The size check is an ASSERT because the entries are indexed below it.
  const RuntimeSearch search = default_runtime_search();
  // The WebView2 Runtime first; the Edge preview channels after it.
  ASSERT_EQ(search.registrations.size(), 8u);
  EXPECT_EQ(search.registrations[0].root, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(search.registrations[0].subkey,
            L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}");
  EXPECT_EQ(search.registrations[1].root, HKEY_CURRENT_USER);
  EXPECT_EQ(search.registrations[1].subkey,
            L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}");
  wchar_t local_app_data[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", local_app_data, MAX_PATH), 0u);
  // The per-user fallback depends on the environment, so the expected path is built from
  // LOCALAPPDATA instead of being fixed.
  EXPECT_EQ(search.registrations[1].fallback_location,
            std::wstring(local_app_data) + L"\\Microsoft\\EdgeWebView\\Application");
}

}  // namespace
}  // namespace velmor::wine_test
