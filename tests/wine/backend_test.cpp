// The WebView2 backend under Wine: text and sizing helpers, the window icon,
// the missing-runtime dialog, the user folders, the title bar theme, finding
// a runtime, and the engine driven against a stand-in WebView2.
#include <windows.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "dialog_answerer.h"
#include "fake_engine.h"
#include "fake_page_requests.h"
#include "fake_runtime_call.h"
#include "shell/platform/user_folders.h"
#include "shell/platform/win/text.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/missing_runtime_dialog.h"
#include "shell/webview2/runtime.h"
#include "shell/webview2/webview2_engine.h"
#include "shell/webview2/window_icon.h"
#include "shell/webview2/window_metrics.h"
#include "shell/webview2/window_theme.h"
#include "silent_events.h"
#include "test_support.h"

namespace velmor::wine_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// ---- Text --------------------------------------------------------------------------

TEST(WinText, ConvertsBetweenUtf8AndUtf16) {
  // Each row is checked in both directions, so the two texts of a row must be an exact pair. Input
  // that loses something in conversion cannot be a row here, which is why the invalid byte is
  // tried one way only, after the loop.
  struct Case {
    std::string utf8;
    std::wstring utf16;
  };
  const Case cases[] = {
      {"", L""},
      {"plain", L"plain"},
      {"Velmor \xC3\xB1 \xE6\x97\xA5", L"Velmor \u00F1 \u65E5"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},  // outside the BMP: a surrogate pair
  };
  for (const auto& c : cases) {
    // The failure message prints the UTF-8 text because gtest writes narrow strings readably and
    // the wide ones poorly.
    EXPECT_EQ(shell::win::to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(shell::win::to_utf8(c.utf16), c.utf8) << c.utf8;
  }
  // Broken input is replaced, not dropped or cut short.
  EXPECT_EQ(shell::win::to_utf16("a\xFF" "b"), L"a\uFFFDb");
}

// The expected value is the original argument, read back by the system's own parser, so the test
// does not fix one way of quoting. Backslashes are literal to that parser except before a quote.
// An argument ending in a backslash is the hard case: put between quotes as it stands, its last
// backslash would escape the closing quote.
TEST(WinText, QuotedArgumentsReadBackUnchanged) {
  const std::wstring arguments[] = {
      L"https://velmor.io/",
      L"",
      L"with space",
      L"quote\"inside",
      L"trailing\\",
      L"C:\\path with\\spaces\\",
      L"back\\\\\"slashes\\\"",
      L"https://example.test/a b?q=\"x\"#frag\\",
  };
  for (const auto& argument : arguments) {
    // CommandLineToArgvW reads the first word as a program name, under rules without backslash
    // escapes. The argument under test must therefore come second.
    const std::wstring command_line = L"program.exe " + shell::win::quote_argument(argument);
    int count = 0;
    LPWSTR* parsed = CommandLineToArgvW(command_line.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    // The count catches splitting as well as loss: "with space" left unquoted would give 3, and an
    // empty argument written as nothing would give 1. It also stops the test before parsed[1] is
    // read when there is no such entry.
    ASSERT_EQ(count, 2) << shell::win::to_utf8(command_line);
    EXPECT_EQ(std::wstring(parsed[1]), argument) << shell::win::to_utf8(command_line);
    // The array and the strings it points to are one block, so a single LocalFree releases both.
    // The comparison above has already made its own copy.
    LocalFree(parsed);
  }
}

TEST(WinText, ErrorTextsCarryTheCode) {
  // ERROR_FILE_NOT_FOUND is 2. The HRESULT checked next wraps that same Win32 code, 0x80070000
  // with 2 in the low bits, giving 0x80070002; the first text shows the number in decimal, the
  // second in hex.
  EXPECT_THAT(shell::win::win32_error_text("opening", ERROR_FILE_NOT_FOUND), HasSubstr("opening (error 2"));
  EXPECT_THAT(shell::win::hresult_text("creating", shell::webview2::kRuntimeNotFound),
              HasSubstr("creating (HRESULT 0x80070002"));
}

// ---- Missing-runtime dialog -------------------------------------------------------

TEST(MissingRuntimeDialog, AsksForTheErrorDialogWithTheDownloadLink) {
  // The configuration is inspected without being shown, so no modal dialog has to be answered. It
  // carries plain pointers to its texts, and these are read below after the function has returned,
  // so they must outlive that call.
  const TASKDIALOGCONFIG config = missing_runtime_dialog_config();
  EXPECT_EQ(config.cbSize, sizeof(TASKDIALOGCONFIG));
  EXPECT_EQ(config.hwndParent, nullptr);
  EXPECT_EQ(config.hInstance, nullptr);
  // Without TDF_ENABLE_HYPERLINKS the A tag in the content would appear as plain text.
  // TDF_ALLOW_DIALOG_CANCELLATION lets Escape and the title bar's close button end the dialog
  // besides OK.
  EXPECT_EQ(config.dwFlags, TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION);
  EXPECT_EQ(config.dwCommonButtons, TDCBF_OK_BUTTON);
  EXPECT_EQ(config.cButtons, 0u);
  EXPECT_EQ(config.pButtons, nullptr);
  EXPECT_EQ(std::wstring(config.pszWindowTitle), L"Error");
  EXPECT_EQ(config.pszMainIcon, TD_ERROR_ICON);
  EXPECT_EQ(config.pszMainInstruction, nullptr);
  EXPECT_EQ(std::wstring(config.pszContent),
            L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from "
            L"<A href=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
            L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n\n"
            L"You may have it installed on another user account, but it is not available for this one.\n");
  // A task dialog does not open links itself. It sends TDN_HYPERLINK_CLICKED to this callback, so
  // without the callback a click would do nothing.
  EXPECT_EQ(config.pfCallback, &missing_runtime_dialog_callback);
}

TEST(MissingRuntimeDialog, ClickedLinkGoesToTheBrowser) {
  const OpenedUrls opened;
  ASSERT_TRUE(opened.available()) << "VELMOR_OPENED_URLS is not set";
  // Other notifications do nothing.
  EXPECT_EQ(missing_runtime_dialog_callback(nullptr, TDN_CREATED, 0, 0, 0), S_OK);
  // A task dialog passes the clicked link's href in lParam as a pointer to a wide string. The
  // download address stands in for that pointer here.
  EXPECT_EQ(missing_runtime_dialog_callback(nullptr, TDN_HYPERLINK_CLICKED, 0,
                                            reinterpret_cast<LPARAM>(kRuntimeDownloadAddress), 0),
            S_OK);
  // The match is on the whole list, so an address opened by the TDN_CREATED call above would show
  // up as well.
  EXPECT_THAT(opened.wait_for(1), ElementsAre("https://developer.microsoft.com/en-us/microsoft-edge/webview2/"));
}

// ---- Data folder ---------------------------------------------------------------------

TEST(UserFolders, LocalAppDataIsTheUsersLocalApplicationData) {
  wchar_t local_app_data[MAX_PATH] = {};
  // The expected folder depends on the user running the test, so it is read from the environment.
  // A result of 0 means the variable is not set, and the comparison below would then have nothing
  // to compare with.
  ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", local_app_data, MAX_PATH), 0u);
  EXPECT_EQ(shell::platform::local_app_data_folder(), shell::win::to_utf8(local_app_data));
}

TEST(UserFolders, AProfileFolderIsCreatedAndCheckedWritable) {
  TempFolder temp;
  const std::string base = shell::win::to_utf8(temp.path());
  const std::string file = base + "\\file.txt";
  // This file is the obstacle for two of the rows below: one names the file itself as the folder,
  // one names a folder beneath it. The handle has share mode 0, so it is closed before the rows
  // run; otherwise an open exclusive handle could influence their results.
  HANDLE handle = CreateFileW(shell::win::to_utf16(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  CloseHandle(handle);

  // The error is the start of the expected message, not all of it. What follows, such as the
  // number after "(error ", is not compared.
  struct Case {
    std::string folder;
    const char* error;  // nullptr: usable
  };
  // The second row uses the temporary folder with file.txt already in it, so existing content does
  // not make a folder unusable. A relative path is refused and is not resolved against the current
  // folder, and an empty one fails with the same text as a path that leads to a file.
  const Case cases[] = {
      {base + "\\new\\nested \xC3\xB1\\io.velmor.desktop", nullptr},  // parents made too
      {base, nullptr},                                                 // already there
      {file, "not a folder"},
      {file + "\\below", "cannot create it (error "},
      {"relative\\folder", "cannot create it (error "},
      {"", "not a folder"},
  };
  for (const auto& c : cases) {
    const auto prepared = shell::platform::prepare_writable_folder(c.folder);
    if (c.error == nullptr) {
      EXPECT_TRUE(prepared) << c.folder << ": " << prepared.error().message;
      const DWORD attributes = GetFileAttributesW(shell::win::to_utf16(c.folder).c_str());
      // INVALID_FILE_ATTRIBUTES has all its bits set, so the directory test below would pass for a
      // missing folder too. This check has to go with it.
      EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << c.folder;
      EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << c.folder;
      // The probe is gone again.
      EXPECT_EQ(GetFileAttributesW(shell::win::to_utf16(c.folder + "\\.velmor-write-check").c_str()),
                INVALID_FILE_ATTRIBUTES)
          << c.folder;
    } else {
      // An ASSERT is needed here because the next line reads the error, which a successful result
      // does not have.
      ASSERT_FALSE(prepared) << c.folder;
      // Searching backwards from position 0 can match at the very start or not at all, so this is
      // a starts-with test.
      EXPECT_EQ(prepared.error().message.rfind(c.error, 0), 0u) << c.folder << ": " << prepared.error().message;
    }
  }
}

// ---- Sizes ------------------------------------------------------------------------------

TEST(WindowMetrics, ScalesLogicalPixelsToTheDpi) {
  struct Case {
    double logical;
    UINT dpi;
    int physical;
  };
  // The result is the logical size times dpi / 96, rounded to the nearest pixel: 801 * 120 / 96 is
  // 1001.25 and gives 1001, while 803 * 120 / 96 is 1003.75 and gives 1004. Cutting off the
  // fraction would fail the second of these, rounding up the first.
  const Case cases[] = {
      {1440, 144, 2160}, {900, 144, 1350}, {1024, 144, 1536}, {640, 144, 960}, {800, 96, 800},
      {801, 120, 1001},  // 1001.25
      {803, 120, 1004},  // 1003.75
      {1024, 192, 2048}, {0, 144, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(scale_for_dpi(c.logical, c.dpi), c.physical) << c.logical << " @ " << c.dpi;
}

TEST(WindowMetrics, OuterSizeGivesTheAskedClientArea) {
  // Checked against the window manager's own arithmetic: a window of the
  // computed outer size must have exactly the client size.
  const UINT dpi = GetDpiForSystem();
  // STATIC is a system class, so nothing has to be registered. What matters is the style: the
  // frame and caption come from it, and they are what the computed outer size has to allow for.
  HWND window = CreateWindowExW(0, L"STATIC", L"metrics", BrowserWindow::kStyle, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // The frame adds the same number of pixels to each of these sizes. The small odd one is there so
  // that a calculation that scales the size instead of adding to it cannot pass.
  for (const SIZE client : {SIZE{800, 600}, SIZE{1024, 640}, SIZE{333, 222}}) {
    const SIZE outer = outer_size_for_client(client, BrowserWindow::kStyle, 0, dpi);
    EXPECT_GT(outer.cx, client.cx);
    EXPECT_GT(outer.cy, client.cy);
    // SWP_NOMOVE makes the two zeros for the position count for nothing; this call sets just the
    // size.
    SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT area{};
    // GetClientRect sets left and top to 0, so right and bottom are the width and height.
    GetClientRect(window, &area);
    EXPECT_EQ(area.right, client.cx);
    EXPECT_EQ(area.bottom, client.cy);
  }
  DestroyWindow(window);
}

// ---- Title bar theme ---------------------------------------------------------------

// A value AppsUseLightTheme under a private key, removed afterwards.
class ThemeKey {
 public:
  // The constructor stores the path and leaves the registry alone. The "no key" row depends on
  // this: it makes a ThemeKey, calls nothing on it and expects the key to be absent.
  explicit ThemeKey(const std::wstring& name) : path_(L"Software\\VelmorWineTest\\" + name) {}
  // This removes the shared parent with all that lies beneath it, so two of these objects must not
  // be in use at the same time: the first to go would take the other's value along.
  ~ThemeKey() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VelmorWineTest"); }
  void set_dword(DWORD value) const {
    // RegSetKeyValueW creates the key if it is not there, so no separate create call is needed
    // before it.
    RegSetKeyValueW(HKEY_CURRENT_USER, path_.c_str(), L"AppsUseLightTheme", REG_DWORD, &value, sizeof value);
  }
  void set_string(const wchar_t* value) const {
    // A registry string is stored with its terminator, counted in bytes. L"0" takes (1 + 1) * 2 =
    // 4 bytes, the same as a DWORD, so the two kinds of value differ by type and not by size.
    RegSetKeyValueW(HKEY_CURRENT_USER, path_.c_str(), L"AppsUseLightTheme", REG_SZ, value,
                    static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  }
  // Creates the key and leaves it without values. This separates a missing value from a missing
  // key, which are two rows in the test below.
  void create_empty() const {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    RegCloseKey(key);
  }
  const wchar_t* path() const { return path_.c_str(); }

 private:
  std::wstring path_;
};

TEST(WindowTheme, DarkOnlyWhenTheAppsThemeSaysSo) {
  struct Case {
    const char* what;
    std::function<void(const ThemeKey&)> prepare;
    bool dark;
  };
  const Case cases[] = {
      {"0: dark", [](const ThemeKey& key) { key.set_dword(0); }, true},
      {"1: light", [](const ThemeKey& key) { key.set_dword(1); }, false},
      {"no value", [](const ThemeKey& key) { key.create_empty(); }, false},
      {"no key", [](const ThemeKey&) {}, false},
      {"a string \"0\"", [](const ThemeKey& key) { key.set_string(L"0"); }, false},
  };
  for (const auto& c : cases) {
    // The key is made anew for each row and removed when the row ends, so a row cannot see a value
    // that the one before it wrote.
    const ThemeKey key(L"theme-" + std::to_wstring(GetCurrentProcessId()));
    c.prepare(key);
    EXPECT_EQ(apps_use_dark_theme(HKEY_CURRENT_USER, key.path()), c.dark) << c.what;
  }
}

// One recorded call. The value is a copy of what the pointer led to, since the caller's variable
// may be gone by the time the test looks at the record.
struct AttributeCall {
  HWND window;
  DWORD attribute;
  BOOL value;
  DWORD size;
};
// The recorder is passed as a plain function pointer and cannot carry state of its own, so its
// record and its answer are globals. They outlast a test: each use has to clear the list and set
// the answer first.
std::vector<AttributeCall> attribute_calls;
HRESULT attribute_answer_20 = S_OK;

// It has the signature of DwmSetWindowAttribute and takes its place. Attribute 20 gets the answer
// the test chose and any other attribute succeeds, which makes a fallback from 20 to another
// number observable.
HRESULT WINAPI record_attribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  // The value is read as a BOOL whatever size the caller states. The size is recorded beside it so
  // that the test can check that the two agree.
  attribute_calls.push_back({window, attribute, *static_cast<const BOOL*>(value), size});
  return attribute == 20 ? attribute_answer_20 : S_OK;
}

TEST(WindowTheme, AsksForTheImmersiveDarkModeAttribute) {
  // A made-up handle will do, because the recorder stores it and compares nothing but its value.
  // No window function is called with it.
  const auto hwnd = reinterpret_cast<HWND>(0x1234);
  attribute_calls.clear();
  attribute_answer_20 = S_OK;
  EXPECT_EQ(apply_title_bar_theme(hwnd, true, record_attribute), S_OK);
  ASSERT_EQ(attribute_calls.size(), 1u);
  EXPECT_EQ(attribute_calls[0].window, hwnd);
  EXPECT_EQ(attribute_calls[0].attribute, 20u);
  EXPECT_EQ(attribute_calls[0].value, TRUE);
  EXPECT_EQ(attribute_calls[0].size, sizeof(BOOL));

  // Windows 10 before 20H1 refuses 20 and knows the switch as 19.
  attribute_calls.clear();
  // The refusal of 20 must lead to a second call with 19 and the same value, and the result is
  // that of the second call, so the caller sees S_OK. The part above shows the other side: once 20
  // is accepted, 19 is not tried.
  attribute_answer_20 = E_INVALIDARG;
  EXPECT_EQ(apply_title_bar_theme(hwnd, false, record_attribute), S_OK);
  ASSERT_EQ(attribute_calls.size(), 2u);
  EXPECT_EQ(attribute_calls[0].attribute, 20u);
  EXPECT_EQ(attribute_calls[1].attribute, 19u);
  EXPECT_EQ(attribute_calls[1].value, FALSE);
}

TEST(WindowTheme, OnlyTheColourSchemeBroadcastCounts) {
  const wchar_t colours[] = L"ImmersiveColorSet";
  const wchar_t policy[] = L"Policy";
  EXPECT_TRUE(is_theme_change(WM_SETTINGCHANGE, reinterpret_cast<LPARAM>(colours)));
  EXPECT_FALSE(is_theme_change(WM_SETTINGCHANGE, reinterpret_cast<LPARAM>(policy)));
  // WM_SETTINGCHANGE can arrive with a null lParam, so the pointer has to be tested before the
  // text behind it is compared.
  EXPECT_FALSE(is_theme_change(WM_SETTINGCHANGE, 0));
  // The right text with another message must not count. Of the two conditions, each fails alone in
  // one of these checks.
  EXPECT_FALSE(is_theme_change(WM_SYSCOLORCHANGE, reinterpret_cast<LPARAM>(colours)));
}

// ---- Window icon ---------------------------------------------------------------------

// The icon's colour bitmap read back as top-down BGRA.
std::vector<std::uint8_t> icon_pixels(HICON icon, int width, int height) {
  // GetIconInfo hands out new copies of both bitmaps, which belong to the caller and are deleted
  // below; the icon stays with its owner. On failure the function returns an empty table, which
  // the size check in the test then catches.
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {};
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = width;
  // A negative height asks for the rows from the top down. With a positive one they would come
  // from the bottom up, and a correct icon would look flipped.
  format.bmiHeader.biHeight = -height;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  // At 32 bits per pixel a row is a multiple of four bytes by itself, so there is no padding to
  // allow for: 32 x 32 pixels take exactly 4096 bytes.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  HDC screen = GetDC(nullptr);
  // The result is the number of rows copied. It is checked only after the screen context and both
  // bitmaps have been released, so the failing path leaves nothing behind.
  const int rows = GetDIBits(screen, info.hbmColor, 0, height, pixels.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (rows != height) return {};
  return pixels;
}

TEST(WindowIcon, KeepsRowOrderColoursAndAlpha) {
  // 32 x 32 RGBA: each pixel distinct in every channel.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // All four values stay within a byte: red and green reach 248, blue runs from 200 down to
      // 169, alpha from 128 to 159. Column 0 has alpha 0 with a blue of 200, so an icon that
      // clears or premultiplies the colours of transparent pixels fails.
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8),
                               static_cast<std::uint8_t>(200 - x), static_cast<std::uint8_t>(x == 0 ? 0 : 128 + y)});
    }
  }
  auto icon = make_window_icon(shell::WindowIcon{32, 32, rgba});
  ASSERT_TRUE(icon) << icon.error().message;
  const auto bgra = icon_pixels(icon.value().get(), 32, 32);
  ASSERT_EQ(bgra.size(), rgba.size());
  // Red and blue change places between the two layouts. Pixel (3, 5) goes in as 24, 40, 197, 133
  // and must come out as 197, 40, 24, 133. The ASSERTs stop at the first wrong byte; otherwise one
  // mistake could be reported thousands of times.
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    ASSERT_EQ(bgra[i + 0], rgba[i + 2]) << "pixel " << i / 4;
    ASSERT_EQ(bgra[i + 1], rgba[i + 1]) << "pixel " << i / 4;
    ASSERT_EQ(bgra[i + 2], rgba[i + 0]) << "pixel " << i / 4;
    ASSERT_EQ(bgra[i + 3], rgba[i + 3]) << "pixel " << i / 4;
  }
}

TEST(WindowIcon, RefusesATableOfTheWrongSize) {
  // One byte short: 4095 instead of 4096. The empty icon after it has a table of the right size, 0
  // * 0 * 4 = 0 bytes, so comparing sizes would let it pass and the zero dimensions have to be
  // refused by themselves.
  const std::vector<std::uint8_t> short_table(32 * 32 * 4 - 1, 0);
  EXPECT_FALSE(make_window_icon(shell::WindowIcon{32, 32, short_table}));
  EXPECT_FALSE(make_window_icon(shell::WindowIcon{0, 0, {}}));
}

// ---- Finding the runtime -----------------------------------------------------------


const FakeRuntimeCall& last_call_of(const Runtime& runtime) {
  // This looks up a library that is already loaded and takes no reference to it, so the runtime
  // must be kept alive while the result is in use. The full path is given because several tests
  // load libraries with the same file name from different folders.
  HMODULE module = GetModuleHandleW(runtime.library_path().c_str());
  auto get = reinterpret_cast<FakeRuntimeCall* (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "velmor_fake_runtime_call")));
  // The function returns a reference, so the answer for a library without the export has to be
  // static; a local would be gone on return.
  static const FakeRuntimeCall none{};
  return get != nullptr ? *get() : none;
}

// Registrations and installed files are made separately: registration() writes the registry and
// install() the folder tree, and neither looks at the other. That lets a test register a version
// that has no files, or place files that nothing points to.
class RuntimeSearchTest : public ::testing::Test {
 protected:
  RuntimeSearchTest()
      : key_path_(L"Software\\VelmorWineTest\\" + std::to_wstring(GetCurrentProcessId())),
        engine_dll_(program_folder() + L"\\velmor_fake_engine.dll"),
        loader_dll_(program_folder() + L"\\velmor_fake_loader.dll") {}
  // gtest destroys the fixture also after a failed assertion, so the keys are removed in that case
  // too.
  ~RuntimeSearchTest() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VelmorWineTest"); }

  // A client key <key_path_>\<name> with the given values.
  RuntimeRegistration registration(const std::wstring& name, const std::optional<std::wstring>& version,
                                   const std::optional<std::wstring>& location, std::wstring fallback = L"") {
    // An absent optional leaves the value out, while an empty string writes an empty value. The
    // search meets both, as "absent-values" and "empty-version", and must treat neither as
    // installed.
    const std::wstring subkey = key_path_ + L"\\" + name;
    HKEY key = nullptr;
    // This is an EXPECT because ASSERT returns from the function without a value and so cannot be
    // used in one that returns something. The same holds for the copy in install().
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    auto set = [&](const wchar_t* value_name, const std::wstring& value) {
      RegSetValueExW(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    };
    if (version) set(L"pv", *version);
    if (location) set(L"location", *location);
    RegCloseKey(key);
    return {HKEY_CURRENT_USER, subkey, std::move(fallback)};
  }

  // <root>\<version>\EBWebView\x64\EmbeddedBrowserWebView.dll, copied from `dll`.
  std::wstring install(const std::wstring& root, const std::wstring& version, const std::wstring& dll) {
    std::wstring folder = root;
    // CreateDirectoryW makes one level at a time, so the path grows part by part: first the
    // version, then EBWebView, then x64. Its result is not checked because a level that already
    // exists is fine; if one is really missing, the copy below fails and reports it.
    for (const auto* part : {version.c_str(), L"EBWebView", L"x64"}) {
      folder += L"\\";
      folder += part;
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
  // Two ways of having nothing: a key that exists without values, and no key at all although its
  // fallback folder exists. An existing folder is thus not enough without a registration to go
  // with it.
  const RuntimeSearch search{{registration(L"absent-values", std::nullopt, std::nullopt),
                                   {HKEY_CURRENT_USER, key_path_ + L"\\no-such-key", temp_.path()}}};
  auto runtime = find_runtime(search);
  ASSERT_FALSE(runtime);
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
  // The first entry is passed over for its version, the second matches the installed engine and
  // wins. The third is just as usable but comes later, so the order of the list decides.
  const RuntimeSearch search{{registration(L"machine", L"0.0.0.0", temp_.path()),
                              registration(L"user", L"120.0.2210.91", temp_.path()),
                              registration(L"later", L"119.0.0.1", other.path())}};
  auto runtime = find_runtime(search);
  ASSERT_TRUE(runtime) << runtime.error().message;
  EXPECT_EQ(runtime.value().library_path(), engine);

  // Starts as S_OK so that the E_ABORT below can only come from the handler having run. The call
  // itself returns S_OK: whether creation was started and how it ended are two separate results,
  // and callers have to look at both.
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
  // The registration has a version but no location value, so the path must be built from its
  // fallback folder, here the temporary one: fallback, then version, EBWebView and x64.
  const std::wstring engine = install(temp_.path(), L"118.0.0.0", engine_dll_);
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
  // The folder of the program comes first in the standard DLL search order. With the file in place
  // there, any load by its bare name would find it, and the module checks at the end would notice.
  ASSERT_TRUE(CopyFileW(loader_dll_.c_str(), planted.c_str(), FALSE));
  // Deletes the copy when the test ends, also after a failed ASSERT; left behind, it would lie
  // beside the program for the tests that follow. It holds a reference to the path, which works
  // because the path is declared first and so destroyed last.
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
  // Asked by bare name, this finds a module of that name from any folder; the second check names
  // the exact copy. Null from both means that neither is in the process.
  EXPECT_EQ(GetModuleHandleW(L"WebView2Loader.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleW(planted.c_str()), nullptr);
}

TEST(DefaultRuntimeSearch, LooksAtTheEdgeUpdateClientKeysOnly) {
  const RuntimeSearch search = default_runtime_search();
  // The WebView2 Runtime first; the Edge preview channels after it.
  ASSERT_EQ(search.registrations.size(), 8u);
  // The key for the whole machine comes before the user's own. It lies under WOW6432Node, where
  // the registry keeps machine-wide keys of 32-bit programs on 64-bit Windows. The user's Software
  // key is not split that way, so its path has no such part.
  EXPECT_EQ(search.registrations[0].root, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(search.registrations[0].subkey,
            L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}");
  EXPECT_EQ(search.registrations[1].root, HKEY_CURRENT_USER);
  EXPECT_EQ(search.registrations[1].subkey,
            L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}");
  wchar_t local_app_data[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", local_app_data, MAX_PATH), 0u);
  EXPECT_EQ(search.registrations[1].fallback_location,
            std::wstring(local_app_data) + L"\\Microsoft\\EdgeWebView\\Application");
}

// ---- The engine with a stand-in WebView2 -----------------------------------------------

// What the engine reported to the shell.
class RecordingEvents final : public SilentEvents {
 public:
  // The events are given string views, which need to hold only during the call. The records keep
  // copies, so tests can read them later.
  struct Navigation {
    shell::WindowId id;
    std::string url;
    bool is_redirect;
  };
  struct Load {
    shell::WindowId id;
    std::string source;
    shell::PageLoadPhase phase;
  };
  struct Message {
    shell::WindowId id;
    // The engine's number for this message. A reply has to name it, which is how an answer finds
    // its question.
    shell::BridgeMessageId message;
    std::string text;
    std::string sender;
  };
  std::vector<Navigation> navigations;
  std::vector<Load> loads;
  std::vector<Message> messages;
  std::vector<std::string> failures;
  std::vector<shell::WindowId> closed;
  std::vector<shell::policy::CloseCause> close_requests;
  // The shell's decision: here, only velmor.test pages.
  std::function<bool(std::string_view)> allowed = [](std::string_view url) {
    // A starts-with test, and the slash at the end belongs to it: without it, a host such as
    // velmor.test.example would pass. It also refuses about:blank, and several tests below rely on
    // that to show whether the shell was asked about a navigation.
    return url.rfind("https://velmor.test/", 0) == 0;
  };

  shell::NavigationDecision navigation_requested(shell::WindowId id, const shell::NavigationStart& start) override {
    // Recorded before the decision, so refused navigations are on the list as well.
    navigations.push_back({id, std::string(start.url), start.is_redirect});
    return allowed(start.url) ? shell::NavigationDecision::kAllow : shell::NavigationDecision::kCancel;
  }
  void page_load(shell::WindowId id, std::string_view source, shell::PageLoadPhase phase) override {
    loads.push_back({id, std::string(source), phase});
  }
  void bridge_message(shell::WindowId id, shell::BridgeMessageId message, std::string_view text,
                      std::string_view sender) override {
    messages.push_back({id, message, std::string(text), std::string(sender)});
  }
  void window_failed(shell::WindowId, const shell::Error& error) override { failures.push_back(error.message); }
  void window_closed(shell::WindowId id) override { closed.push_back(id); }
  void close_requested(shell::WindowId, shell::policy::CloseCause cause) override { close_requests.push_back(cause); }
  std::optional<shell::InternalResource> internal_resource(std::string_view path) override {
    if (path != "/sent-away") return std::nullopt;
    // The bytes come from a static constant, so the pointer stays valid however long the engine
    // holds on to it.
    return shell::InternalResource{{reinterpret_cast<const std::uint8_t*>(kShellPage.data()), kShellPage.size()},
                                   "text/html"};
  }
  static constexpr std::string_view kShellPage = "<p>sent away</p>";

  // Page requests: the shell's own policies, with velmor.test as the home
  // site; each request is recorded as "kind requester".
  std::vector<std::string> requests;
  std::vector<std::string> certificate_failures;
  // Turns an address into the requester that the policies judge, with velmor.test as home. The
  // handlers for downloads, permissions, authentication and script dialogs all go through it, so
  // the tests check the backend together with the shell's real rules.
  static shell::policy::Requester who(std::string_view address) {
    static const shell::policy::Site site("velmor.test");
    return site.requester(address);
  }
  shell::policy::DownloadDecision download_starting(shell::WindowId, const shell::DownloadStart& start) override {
    // The entry is made before the decision, so a request that is then refused can still be seen.
    // The kind comes first in the text, so a test that matches the whole list also proves that no
    // other question was asked.
    requests.push_back("download " + std::string(start.requester_url));
    return shell::policy::decide_download({who(start.requester_url), start.suggested_name, start.url});
  }
  shell::PermissionDecision permission_requested(shell::WindowId, shell::policy::PermissionKind kind,
                                                 std::string_view requester) override {
    requests.push_back("permission " + std::string(requester));
    return {shell::policy::decide_permission({kind, who(requester), std::nullopt}), "velmor.test wants to"};
  }
  shell::policy::AuthenticationOutcome authentication_requested(shell::WindowId, shell::policy::AuthenticationKind kind,
                                                                std::string_view server) override {
    requests.push_back("authentication " + std::string(server));
    return shell::policy::decide_authentication({kind, who(server)});
  }
  // There is no answer to give: the shell is told about a failed certificate and not asked. These
  // go into a list of their own for that reason.
  void certificate_failed(shell::WindowId, std::string_view url) override { certificate_failures.emplace_back(url); }
  shell::policy::ScriptDialogDecision script_dialog(shell::WindowId, shell::policy::ScriptDialogKind kind,
                                                    std::string_view requester) override {
    requests.push_back("dialog " + std::string(requester));
    return shell::policy::decide_script_dialog({kind, who(requester), false}, "Velmor");
  }
};

// Environments from the in-process stand-in instead of an installed runtime.
class FakeSource final : public EnvironmentSource {
 public:
  // When false, find() fails before anything is created. A runtime that goes missing later is
  // imitated with create_result or environment_result instead.
  bool installed = true;
  HRESULT create_result = S_OK;       // what create() returns
  HRESULT environment_result = S_OK;  // what the environment handler is given
  bool defer = false;                 // the handler waits for complete()
  FakeEnvironment environment;
  // One entry for each create() call, with nullopt for a null pointer. An empty list therefore
  // also proves that no environment was asked for.
  std::vector<std::optional<std::wstring>> profiles;
  int dialogs = 0;
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> pending;

  shell::Result<void> find() override {
    if (!installed) return shell::Error{shell::win::hresult_text("the WebView2 Runtime was not found", kRuntimeNotFound)};
    return {};
  }
  HRESULT create(const wchar_t* profile_folder,
                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) override {
    profiles.push_back(profile_folder != nullptr ? std::optional<std::wstring>(profile_folder) : std::nullopt);
    // A call that fails to start does not call its handler, so the handler is not kept either.
    if (FAILED(create_result)) return create_result;
    // Takes a reference of its own, since the engine may have let go of the handler long before
    // complete() is called.
    pending = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler);
    // Without defer the handler runs inside this call, before create() has returned. The engine
    // has to cope with both orders, and the tests use both.
    if (!defer) complete();
    return S_OK;
  }
  void show_runtime_missing() override { ++dialogs; }
  void complete() {
    // The handler is moved out before it is called, so it runs once: a second complete() finds
    // nothing. Its reference goes at the end of this function. A failed result comes with a null
    // environment.
    auto handler = std::move(pending);
    if (handler) handler->Invoke(environment_result, SUCCEEDED(environment_result) ? &environment : nullptr);
  }
};

RECT client_rect(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

// RECT has no comparison operator of its own.
bool same_rect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    auto source = std::make_unique<FakeSource>();
    // The pointer has to be taken before the move, since the unique_ptr is empty afterwards.
    source_ = source.get();
    engine_ = std::make_unique<WebView2Engine>(std::move(source));
    settings_.label = "main";
    settings_.title = "Velmor \xC3\xB1";
    settings_.width = 800;
    settings_.height = 600;
    settings_.min_width = 640;
    settings_.min_height = 480;
  }
  // The check sits in SetUp and not in the constructor because ASSERT returns from its function,
  // which a constructor does not allow. If it fails, gtest skips the test body.
  void SetUp() override { ASSERT_TRUE(engine_->initialize(events_)); }

  shell::WindowRequest request(shell::WindowId id = 1) const {
    shell::WindowRequest result;
    result.id = id;
    // A pointer into the fixture: whatever a test changes in settings_ before create_window takes
    // effect, even if the request was built earlier.
    result.settings = &settings_;
    result.profile_folder = "C:\\users\\\xC3\xB1\\io.velmor.desktop";
    result.application_id = "io.velmor.desktop";
    return result;
  }
  // A window whose view exists and whose page scripts are confirmed.
  void open_window() {
    // A failed ASSERT in here leaves this helper only, and the calling test goes on.
    ASSERT_TRUE(engine_->create_window(request()));
    engine_->add_document_start_script(1, "window.first = 1;");
    engine_->load(1, "https://velmor.test/start");
    webview().confirm_scripts();
  }
  FakeController& controller() { return source_->environment.controller; }
  FakeWebView& webview() { return controller().webview; }
  // Null once the window is gone. Tests use it both to reach the window and to see that it was
  // destroyed.
  HWND hwnd() const { return engine_->native_window(1); }

  shell::WindowSettings settings_;
  RecordingEvents events_;
  FakeSource* source_ = nullptr;
  // Declared last and so destroyed first, while the events and settings it was given still exist.
  std::unique_ptr<WebView2Engine> engine_;
};

TEST_F(EngineTest, NativeWindowFollowsItsSettings) {
  std::vector<std::uint8_t> rgba(32 * 32 * 4, 0x80);
  auto with_icon = request();
  with_icon.icon = shell::WindowIcon{32, 32, rgba};
  ASSERT_TRUE(engine_->create_window(with_icon));
  ASSERT_NE(hwnd(), nullptr);

  wchar_t title[64] = {};
  GetWindowTextW(hwnd(), title, 64);
  EXPECT_EQ(std::wstring(title), L"Velmor \u00F1");
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  EXPECT_EQ(GetFocus(), hwnd());
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_STYLE));
  // The mask picks out the bits of an ordinary resizable window. Others, such as WS_VISIBLE, may
  // be set besides them.
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));

  // At the test prefix's 96 dpi the client area is the logical size.
  ASSERT_EQ(dpi_for_window(hwnd()), 96u);
  EXPECT_EQ(client_rect(hwnd()).right, 800);
  EXPECT_EQ(client_rect(hwnd()).bottom, 600);

  // The icon is the window's own; the class has none.
  EXPECT_EQ(GetClassLongPtrW(hwnd(), GCLP_HICON), 0);
  EXPECT_EQ(GetClassLongPtrW(hwnd(), GCLP_HICONSM), 0);
  // WM_GETICON returns what was set on the window itself. Both sizes are asked for because Windows
  // shows them in different places, the small one in the title bar and the big one when switching
  // between windows.
  EXPECT_NE(SendMessageW(hwnd(), WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageW(hwnd(), WM_GETICON, ICON_SMALL, 0), 0);

  // The minimum is a client-area size.
  SetWindowPos(hwnd(), nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  // The request above was for 100 x 100 including the frame. A minimum applied to the outer size
  // would leave a client area smaller than 640 x 480, so these exact numbers show that the frame
  // is added on top.
  EXPECT_EQ(client_rect(hwnd()).right, 640);
  EXPECT_EQ(client_rect(hwnd()).bottom, 480);

  // Moved to a monitor of another DPI: the suggested rectangle is taken.
  RECT suggested{50, 60, 50 + 1200, 60 + 900};
  // Both halves of wParam carry the new DPI and lParam points to the rectangle Windows proposes.
  // At 120 dpi the minimum client area would be 800 x 600, so the proposed 1200 x 900 is large
  // enough not to be corrected.
  SendMessageW(hwnd(), WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
  RECT now{};
  GetWindowRect(hwnd(), &now);
  EXPECT_TRUE(same_rect(now, suggested));

  // Destroyed directly, since WM_CLOSE would merely ask the shell. The close is reported before
  // DestroyWindow returns, so no messages have to be pumped here.
  DestroyWindow(hwnd());
  EXPECT_THAT(events_.closed, ElementsAre(1u));
  EXPECT_EQ(hwnd(), nullptr);
}

TEST_F(EngineTest, TheProfileFolderReachesTheEngineAsUtf16) {
  ASSERT_TRUE(engine_->create_window(request(1)));
  auto no_folder = request(2);
  // Without a folder the engine must pass a null pointer, seen as nullopt in the record, so that
  // the runtime chooses one. The two entries also show that each window asks for an environment of
  // its own.
  no_folder.profile_folder.reset();
  ASSERT_TRUE(engine_->create_window(no_folder));
  EXPECT_THAT(source_->profiles,
              ElementsAre(std::optional<std::wstring>(L"C:\\users\\\u00F1\\io.velmor.desktop"), std::nullopt));
}

TEST_F(EngineTest, ScriptsAndLoadsWaitForTheViewAndScriptsComeFirst) {
  // Both orders: the view made later (as the real engine does) or at once.
  for (const bool later : {true, false}) {
    SCOPED_TRACE(later ? "view made later" : "view made at once");
    auto source = std::make_unique<FakeSource>();
    // Moving the unique_ptr moves ownership and not the object, so this reference stays good once
    // the engine owns the source.
    FakeSource& fake = *source;
    fake.defer = later;
    WebView2Engine engine(std::move(source));
    ASSERT_TRUE(engine.initialize(events_));
    auto& webview = fake.environment.controller.webview;
    ASSERT_TRUE(engine.create_window(request()));
    engine.add_document_start_script(1, "window.first = 1;");
    engine.add_document_start_script(1, "document.title = '\xC3\xB1';");
    engine.load(1, "https://velmor.test/start");
    engine.load(1, "https://velmor.test/second");
    if (later) {
      // The view does not exist yet, so the engine has to keep both scripts and both loads for
      // itself.
      EXPECT_TRUE(webview.calls.empty());
      fake.complete();
    }
    EXPECT_EQ(fake.environment.parent, engine.native_window(1));
    // The scripts go out as soon as the view is there, the loads still wait. A document-start
    // script affects pages that begin loading after it was registered, so navigating before the
    // confirmation could show the first page without it.
    EXPECT_THAT(webview.calls, ElementsAre(L"script:window.first = 1;", L"script:document.title = '\u00F1';"));
    webview.confirm_scripts();
    // Both loads follow in the order they were given; the second does not replace the first.
    EXPECT_THAT(webview.calls, ElementsAre(L"script:window.first = 1;", L"script:document.title = '\u00F1';",
                                           L"navigate:https://velmor.test/start",
                                           L"navigate:https://velmor.test/second"));
    ASSERT_FALSE(fake.environment.controller.bounds.empty());
    // The view starts out with no useful size of its own, so it has to be given the client area
    // when it is created, not just when the window is next resized.
    EXPECT_TRUE(same_rect(fake.environment.controller.bounds.back(), client_rect(engine.native_window(1))));
    EXPECT_GE(fake.environment.controller.focus_moves, 1);
    EXPECT_TRUE(events_.failures.empty());
  }
}

TEST_F(EngineTest, WithoutScriptsLoadsAtOnce) {
  ASSERT_TRUE(engine_->create_window(request()));
  engine_->load(1, "https://velmor.test/start");
  // No confirmation is given here. With no scripts outstanding there is nothing to wait for, and
  // the load goes out once the view exists.
  EXPECT_THAT(webview().calls, ElementsAre(L"navigate:https://velmor.test/start"));
}

TEST_F(EngineTest, DeveloperToolsOnlyWhenAskedFor) {
  struct Case {
    std::optional<bool> devtools;
    bool zoom_keys;
    BOOL expected_devtools;
  };
  // An unset option counts as off, the same as false. Zoom keys are a separate setting and are
  // checked along with it for each row.
  for (const Case c : {Case{std::nullopt, false, FALSE}, Case{false, false, FALSE}, Case{true, true, TRUE}}) {
    settings_.devtools = c.devtools;
    settings_.zoom_hotkeys_enabled = c.zoom_keys;
    auto source = std::make_unique<FakeSource>();
    // Taken before the source moves into the engine below; the object itself stays where it is.
    auto& settings = source->environment.controller.webview.settings;
    WebView2Engine engine(std::move(source));
    ASSERT_TRUE(engine.initialize(events_));
    ASSERT_TRUE(engine.create_window(request()));
    EXPECT_EQ(settings.dev_tools, c.expected_devtools);
    EXPECT_EQ(settings.zoom_control, c.zoom_keys ? TRUE : FALSE);
  }
}

TEST_F(EngineTest, PageLoadsAreReportedWithTheViewsAddress) {
  open_window();
  webview().load(L"https://velmor.test/\u00F1");
  ASSERT_EQ(events_.loads.size(), 2u);
  EXPECT_EQ(events_.loads[0].id, 1u);
  EXPECT_EQ(events_.loads[0].source, "https://velmor.test/\xC3\xB1");
  EXPECT_EQ(events_.loads[0].phase, shell::PageLoadPhase::kStarted);
  EXPECT_EQ(events_.loads[1].source, "https://velmor.test/\xC3\xB1");
  EXPECT_EQ(events_.loads[1].phase, shell::PageLoadPhase::kFinished);
}

TEST_F(EngineTest, NavigationsTheShellRefusesAreCancelledRedirectsIncluded) {
  open_window();
  using Hop = std::pair<std::wstring, BOOL>;
  // Allowed: loads.
  EXPECT_THAT(webview().navigate_through({L"https://velmor.test/a"}), ElementsAre(Hop{L"https://velmor.test/a", FALSE}));
  // A foreign address: cancelled, nothing loads.
  EXPECT_THAT(webview().navigate_through({L"https://foreign.test/"}), ElementsAre(Hop{L"https://foreign.test/", TRUE}));
  // A home page redirecting away: the redirect is cancelled.
  EXPECT_THAT(webview().navigate_through({L"https://velmor.test/go", L"https://foreign.test/landing"}),
              ElementsAre(Hop{L"https://velmor.test/go", FALSE}, Hop{L"https://foreign.test/landing", TRUE}));

  // One question for /a, one for the foreign page and two for the redirected one: 1 + 1 + 2 = 4. A
  // redirect is asked about separately, because a check of the first address alone would let a
  // home page lead anywhere.
  ASSERT_EQ(events_.navigations.size(), 4u);
  EXPECT_EQ(events_.navigations[1].url, "https://foreign.test/");
  EXPECT_FALSE(events_.navigations[1].is_redirect);
  EXPECT_EQ(events_.navigations[2].url, "https://velmor.test/go");
  EXPECT_FALSE(events_.navigations[2].is_redirect);
  EXPECT_EQ(events_.navigations[3].url, "https://foreign.test/landing");
  EXPECT_TRUE(events_.navigations[3].is_redirect);
  for (const auto& navigation : events_.navigations) EXPECT_EQ(navigation.id, 1u);
  // Only the allowed navigation loaded.
  ASSERT_EQ(events_.loads.size(), 2u);
  EXPECT_EQ(events_.loads[1].source, "https://velmor.test/a");
}

TEST_F(EngineTest, TheShellsOwnPagesAreShownFromMemoryUnderTheirAddress) {
  open_window();
  // "shell:" means something else to Windows: never handed to Navigate.
  engine_->load(1, "shell://localhost/sent-away");
  // No page exists for this path, so it must lead to no call at all. The last entry checked below
  // is then still the one for /sent-away.
  engine_->load(1, "shell://localhost/no-such-page");
  ASSERT_EQ(webview().calls.back(), L"navigate-string:<p>sent away</p>");
  for (const auto& call : webview().calls) EXPECT_EQ(call.find(L"navigate:shell:"), std::wstring::npos);
  // The engine's navigation for it is the shell's own: not asked about.
  const auto asked = events_.navigations.size();
  // A page shown from a string appears to the engine as a navigation to about:blank. The shell's
  // rule would refuse that address, so the engine has to recognise it as its own; FALSE means that
  // it was not cancelled.
  EXPECT_THAT(webview().navigate_through({L"about:blank"}), ElementsAre(std::pair<std::wstring, BOOL>{L"about:blank", FALSE}));
  EXPECT_EQ(events_.navigations.size(), asked);
  ASSERT_FALSE(events_.loads.empty());
  // The shell is told the address it asked for and not about:blank, which is all the view itself
  // could say.
  EXPECT_EQ(events_.loads.back().source, "shell://localhost/sent-away");
  // The next navigation is the page's and is asked about again.
  EXPECT_THAT(webview().navigate_through({L"https://velmor.test/"}),
              ElementsAre(std::pair<std::wstring, BOOL>{L"https://velmor.test/", FALSE}));
  // The exemption covers a single navigation. Exactly one more question shows that it was used up
  // and did not carry over to the page's own.
  EXPECT_EQ(events_.navigations.size(), asked + 1);
  EXPECT_EQ(events_.loads.back().source, "https://velmor.test/");
}

TEST_F(EngineTest, BridgeMessagesGoToTheShellAndRepliesToThePage) {
  open_window();
  // Drops the script and navigation from opening, so that the list at the end holds nothing but
  // the reply.
  webview().calls.clear();
  ASSERT_TRUE(webview().web_message);

  FakeWebMessage ping(L"https://velmor.test/page", L"ping \u00F1");
  FakeWebMessage second(L"https://velmor.test/other", L"again");
  // This stands for a page that posted something other than a string. It is sent between the two
  // others to show that it is dropped without disturbing the message after it.
  FakeWebMessage not_a_string(L"https://velmor.test/page", std::nullopt);
  webview().web_message->Invoke(&webview(), &ping);
  webview().web_message->Invoke(&webview(), &not_a_string);
  webview().web_message->Invoke(&webview(), &second);

  ASSERT_EQ(events_.messages.size(), 2u);
  EXPECT_EQ(events_.messages[0].id, 1u);
  EXPECT_EQ(events_.messages[0].text, "ping \xC3\xB1");
  EXPECT_EQ(events_.messages[0].sender, "https://velmor.test/page");
  EXPECT_EQ(events_.messages[1].text, "again");
  EXPECT_EQ(events_.messages[1].sender, "https://velmor.test/other");
  // The numbers must differ, or a reply could not tell which message it answers.
  EXPECT_NE(events_.messages[0].message, events_.messages[1].message);

  // The reply names the first message although another has arrived since. Its text reaches the
  // page unchanged.
  engine_->reply(1, events_.messages[0].message, R"({"reply":"pong"})");
  EXPECT_THAT(webview().calls, ElementsAre(L"post:{\"reply\":\"pong\"}"));
}

TEST_F(EngineTest, ViewFollowsTheWindowSize) {
  open_window();
  SetWindowPos(hwnd(), nullptr, 10, 20, 900, 700, SWP_NOZORDER);
  ASSERT_FALSE(controller().bounds.empty());
  const RECT area = client_rect(hwnd());
  EXPECT_TRUE(same_rect(controller().bounds.back(), area));
  // At 900 pixels wide, the window's client area has to be larger than the original 800. This
  // proves that the resize took place; otherwise the comparison above would hold for a view that
  // had not changed.
  EXPECT_GT(area.right, 800);
  // WebView2 has to be told when its parent window moves, since it places things such as popups by
  // screen position. The move to 10, 20 must therefore cause at least one notice.
  EXPECT_GE(controller().position_notices, 1);
}

TEST_F(EngineTest, AMinimisedWindowsViewIsHiddenFromTheEngine) {
  open_window();
  auto& visibility = controller().visibility;
  EXPECT_TRUE(visibility.empty());  // visible from the start

  ShowWindow(hwnd(), SW_MINIMIZE);
  pump_messages();
  // The exact list shows one call for each change of state. Repeated calls would appear as extra
  // entries.
  EXPECT_THAT(visibility, ElementsAre(FALSE));
  ShowWindow(hwnd(), SW_RESTORE);
  pump_messages();
  EXPECT_THAT(visibility, ElementsAre(FALSE, TRUE));
  ShowWindow(hwnd(), SW_MINIMIZE);
  pump_messages();
  // Goes from minimised straight to maximised without a normal size in between. That has to count
  // as shown again, which is the fourth entry.
  ShowWindow(hwnd(), SW_MAXIMIZE);
  pump_messages();
  EXPECT_THAT(visibility, ElementsAre(FALSE, TRUE, FALSE, TRUE));
  // Resizing a shown window does not repeat the call.
  ShowWindow(hwnd(), SW_RESTORE);
  SetWindowPos(hwnd(), nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
  pump_messages();
  EXPECT_EQ(visibility.size(), 4u);
}

// The user's apps theme in this prefix, put back afterwards.
class AppsTheme {
 public:
  AppsTheme() {
    DWORD size = sizeof saved_;
    // RRF_RT_REG_DWORD makes the read fail for a value of another type, so this is true only if
    // there was a number to save.
    had_value_ = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                              &saved_, &size) == ERROR_SUCCESS;
  }
  // Puts back the state from before: the saved number, or no value at all if there was none. It
  // runs when the test ends, also after a failed assertion, so later tests see the usual theme.
  ~AppsTheme() {
    if (had_value_) {
      set(saved_);
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme");
    }
  }
  void set(DWORD light) const {
    RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", REG_DWORD, &light, sizeof light);
  }

 private:
  DWORD saved_ = 1;
  bool had_value_ = false;
};

// The colour the window paints behind the view.
COLORREF erased_colour(HWND window) {
  // The window is asked to erase into a bitmap in memory and not on the screen. The result then
  // does not depend on whether the window is visible, covered or already painted.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // The bitmap is made to match the screen context. A new memory context holds a bitmap of one
  // monochrome pixel, and one made to match that would be monochrome too.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(memory, bitmap);
  SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
  const COLORREF colour = GetPixel(memory, 8, 8);
  // A bitmap cannot be deleted while it is selected into a context, so the old one goes back in
  // first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return colour;
}

// Expected both from the window's own background and from the view's, so there is no change of
// colour when the view appears over the window.
constexpr COLORREF kDark = RGB(0x20, 0x20, 0x20);

TEST_F(EngineTest, DarkAppsThemeMeansADarkBackgroundUntilTheFirstPage) {
  const AppsTheme theme;
  // 0 means dark. It has to be set before the window is created, which is when the background is
  // chosen.
  theme.set(0);
  // Holds back the environment, so the window can be examined while it has no view.
  source_->defer = true;
  ASSERT_TRUE(engine_->create_window(request()));
  EXPECT_EQ(erased_colour(hwnd()), kDark);  // before the view exists

  source_->complete();
  auto& backgrounds = controller().backgrounds;
  // Set once, when the view is created and before a page has loaded. The alpha of 255 checked next
  // makes it opaque.
  ASSERT_EQ(backgrounds.size(), 1u);
  EXPECT_EQ(backgrounds[0].a, 255);
  EXPECT_EQ(RGB(backgrounds[0].r, backgrounds[0].g, backgrounds[0].b), kDark);
  webview().load(L"https://velmor.test/start");
  // The page paints its own background from now on; white where it has none.
  ASSERT_EQ(backgrounds.size(), 2u);
  EXPECT_EQ(RGB(backgrounds[1].r, backgrounds[1].g, backgrounds[1].b), RGB(255, 255, 255));
  webview().load(L"https://velmor.test/next");
  // Only the first page changes the background; later loads leave it alone.
  EXPECT_EQ(backgrounds.size(), 2u);

  // The user switches to light: other setting changes are not it.
  theme.set(1);
  const wchar_t policy[] = L"Policy";
  SendMessageW(hwnd(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(policy));
  // The registry already says light here, yet the window stays dark. The change takes effect with
  // the broadcast that names the colour scheme, not with the next repaint.
  EXPECT_EQ(erased_colour(hwnd()), kDark);
  const wchar_t colours[] = L"ImmersiveColorSet";
  SendMessageW(hwnd(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(colours));
  EXPECT_EQ(erased_colour(hwnd()), GetSysColor(COLOR_WINDOW));
}

TEST_F(EngineTest, AnExplicitThemeAnOldRuntimeOrALightThemeLeaveTheViewsBackground) {
  const AppsTheme theme;
  struct Case {
    const char* what;
    DWORD apps_light;
    std::optional<shell::ColourTheme> explicit_theme;
    bool newer_interfaces;
    COLORREF window_colour;
  };
  // The first row asks for a dark theme outright and still gets the normal window colour: the dark
  // background belongs to following the system's theme. In all three rows the view is given no
  // colour, each for a reason of its own.
  const Case cases[] = {
      // Not the system's theme: not followed.
      {"explicit theme", 0, shell::ColourTheme::kDark, true, GetSysColor(COLOR_WINDOW)},
      // No background colour to set; the dark window background still shows.
      {"older runtime", 0, std::nullopt, false, kDark},
      {"light apps theme", 1, std::nullopt, true, GetSysColor(COLOR_WINDOW)},
  };
  for (const auto& c : cases) {
    theme.set(c.apps_light);
    settings_.theme = c.explicit_theme;
    auto source = std::make_unique<FakeSource>();
    auto& fake_controller = source->environment.controller;
    fake_controller.newer_interfaces = c.newer_interfaces;
    WebView2Engine engine(std::move(source));
    ASSERT_TRUE(engine.initialize(events_));
    ASSERT_TRUE(engine.create_window(request()));
    EXPECT_TRUE(fake_controller.backgrounds.empty()) << c.what;
    EXPECT_EQ(erased_colour(engine.native_window(1)), c.window_colour) << c.what;
    EXPECT_TRUE(events_.failures.empty()) << c.what;
  }
}

TEST_F(EngineTest, ScriptsRunOnTheLoopAndPostedWorkComesFromAnyThread) {
  open_window();
  webview().calls.clear();
  engine_->evaluate_script(1, "on.loop()");
  EXPECT_THAT(webview().calls, ElementsAre(L"execute:on.loop()"));

  DWORD ran_on = 0;
  bool queued = false;
  // evaluate_script has to be called on the loop's thread, because WebView2 objects belong to the
  // thread that created them. Other threads hand over their work with post().
  std::thread other([&] {
    queued = engine_->post([&] {
      ran_on = GetCurrentThreadId();
      engine_->evaluate_script(1, "from.elsewhere()");
    });
  });
  // Joining first makes it valid to read queued here. It also proves that the work was handed over
  // and is waiting, since this thread has not yet pumped any messages.
  other.join();
  EXPECT_TRUE(queued);
  EXPECT_THAT(webview().calls, ElementsAre(L"execute:on.loop()"));  // not yet: it waits for the loop
  pump_messages();
  EXPECT_EQ(ran_on, GetCurrentThreadId());
  EXPECT_THAT(webview().calls, ElementsAre(L"execute:on.loop()", L"execute:from.elsewhere()"));
  // The results are not waited for; a failed script is only logged.
  for (auto& completed : webview().script_executed) EXPECT_EQ(completed->Invoke(E_FAIL, nullptr), S_OK);
  EXPECT_TRUE(events_.failures.empty());
}

TEST_F(EngineTest, AScriptWithoutAViewIsDropped) {
  source_->defer = true;
  ASSERT_TRUE(engine_->create_window(request()));
  // A script for a page that does not exist yet is dropped, unlike loads and document-start
  // scripts, which are kept until the view is there. The second call names a window that was never
  // created and must do nothing either.
  engine_->evaluate_script(1, "too.early()");
  engine_->evaluate_script(7, "no.such.window()");
  source_->complete();
  EXPECT_TRUE(webview().calls.empty());
}

TEST_F(EngineTest, TheLoopRunsUntilQuit) {
  int ran = 0;
  ASSERT_TRUE(engine_->post([&] { ++ran; }));
  // Posted before the loop starts, so the loop ends by itself; without it run_loop() would not
  // return. The work posted before it has run by then, so work is done in the order it was posted.
  ASSERT_TRUE(engine_->post([&] { engine_->quit(); }));
  engine_->run_loop();
  EXPECT_EQ(ran, 1);
}

TEST_F(EngineTest, ClosingTheWindowClosesTheViewAndLetsGoOfIt) {
  open_window();
  // Shows that the engine really holds references now. Otherwise the checks for 1 below would pass
  // without saying anything.
  ASSERT_GT(controller().references, 1u);
  DestroyWindow(hwnd());
  EXPECT_TRUE(controller().closed);
  EXPECT_THAT(events_.closed, ElementsAre(1u));
  EXPECT_EQ(controller().references, 1u);
  EXPECT_EQ(webview().references, 1u);
  EXPECT_EQ(webview().settings.references, 1u);
  // Calls naming the closed window do nothing.
  engine_->evaluate_script(1, "too.late()");
  engine_->load(1, "https://velmor.test/late");
  EXPECT_THAT(webview().calls, Not(Contains(L"execute:too.late()")));
  EXPECT_TRUE(events_.failures.empty());
}

TEST_F(EngineTest, ClosingBeforeTheViewExistsIsAnOrdinaryClose) {
  // The window closes while the environment, or the controller, is still
  // being made; what arrives later is closed and no failure is reported.
  for (const bool controller_late : {false, true}) {
    SCOPED_TRACE(controller_late ? "controller late" : "environment late");
    RecordingEvents events;
    auto source = std::make_unique<FakeSource>();
    FakeSource& fake = *source;
    // Exactly one of the two steps is held back in each round: the environment in the first, the
    // controller in the second.
    fake.defer = !controller_late;
    fake.environment.defer = controller_late;
    WebView2Engine engine(std::move(source));
    ASSERT_TRUE(engine.initialize(events));
    ASSERT_TRUE(engine.create_window(request()));
    engine.load(1, "https://velmor.test/start");
    DestroyWindow(engine.native_window(1));
    EXPECT_THAT(events.closed, ElementsAre(1u));
    if (controller_late) {
      // The controller arrives for a window that is already gone. It must be closed at once, since
      // no later event would do it.
      fake.environment.complete();
      EXPECT_TRUE(fake.environment.controller.closed);
    } else {
      fake.complete();
      EXPECT_EQ(fake.environment.parent, nullptr);  // no view was asked for
    }
    EXPECT_TRUE(fake.environment.controller.webview.calls.empty());
    EXPECT_TRUE(events.failures.empty());
    // Still one entry: the late arrival does not report the close a second time.
    EXPECT_THAT(events.closed, ElementsAre(1u));
  }
}

TEST_F(EngineTest, SetupFailuresAfterCreationAreReportedForTheWindow) {
  struct Case {
    const char* what;
    HRESULT environment_result;
    HRESULT controller_result;
    HRESULT script_result;
    const char* expected;
    int dialogs;
  };
  // Each row lets one step fail and the others succeed. The codes in the expected texts belong to
  // the results given: E_ACCESSDENIED is 0x80070005 and E_FAIL is 0x80004005. The "runtime gone"
  // row passes find() and fails afterwards, and it is the only one that shows the dialog.
  const Case cases[] = {
      {"environment", E_ACCESSDENIED, S_OK, S_OK, "cannot create the WebView2 environment (HRESULT 0x80070005", 0},
      {"runtime gone", kRuntimeNotFound, S_OK, S_OK, "the WebView2 Runtime was not found (HRESULT 0x80070002", 1},
      {"controller", S_OK, E_ACCESSDENIED, S_OK, "cannot create the web view (HRESULT 0x80070005", 0},
      {"page script", S_OK, S_OK, E_FAIL, "cannot add a page script (HRESULT 0x80004005", 0},
  };
  for (const auto& c : cases) {
    RecordingEvents events;
    auto source = std::make_unique<FakeSource>();
    FakeSource& fake = *source;
    fake.environment_result = c.environment_result;
    fake.environment.creation_result = c.controller_result;
    WebView2Engine engine(std::move(source));
    ASSERT_TRUE(engine.initialize(events));
    ASSERT_TRUE(engine.create_window(request())) << c.what;
    engine.add_document_start_script(1, "window.first = 1;");
    engine.load(1, "https://velmor.test/start");
    fake.environment.controller.webview.confirm_scripts(c.script_result);
    pump_messages();  // the missing-runtime dialog and its report come after the engine's callback
    ASSERT_EQ(events.failures.size(), 1u) << c.what;
    EXPECT_THAT(events.failures[0], HasSubstr(c.expected)) << c.what;
    EXPECT_EQ(fake.dialogs, c.dialogs) << c.what;
    // No page is loaded after a failed setup. In the last row the view works, but a page without
    // its script must not be shown.
    for (const auto& call : fake.environment.controller.webview.calls) EXPECT_NE(call.rfind(L"navigate:", 0), 0u);
  }
}

TEST_F(EngineTest, AMissingRuntimeIsToldBeforeAnyWindowExists) {
  // find() is asked before anything is created. Its failure comes back as the result of
  // create_window, with the dialog already shown once, no native window and no attempt to create
  // an environment.
  source_->installed = false;
  auto created = engine_->create_window(request());
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message.rfind("the WebView2 Runtime was not found (HRESULT 0x80070002", 0), 0u);
  EXPECT_EQ(source_->dialogs, 1);
  EXPECT_EQ(hwnd(), nullptr);
  EXPECT_TRUE(source_->profiles.empty());

  // The runtime's entry point itself saying so: the same report.
  RecordingEvents events;
  auto source = std::make_unique<FakeSource>();
  FakeSource& fake = *source;
  // find() succeeds this time and the failure comes from create() itself. It is still returned by
  // create_window, without any messages being pumped, and with the same text and a single dialog.
  fake.create_result = kRuntimeNotFound;
  WebView2Engine engine(std::move(source));
  ASSERT_TRUE(engine.initialize(events));
  created = engine.create_window(request());
  ASSERT_FALSE(created);
  EXPECT_THAT(created.error().message, HasSubstr("the WebView2 Runtime was not found (HRESULT 0x80070002"));
  EXPECT_EQ(fake.dialogs, 1);
}

TEST_F(EngineTest, TheProcessSetsNoExplicitTaskbarIdentity) {
  // Windows derives the identity from the exe's path, shared with the
  // installer's shortcut, when the process names none.
  ASSERT_TRUE(engine_->create_window(request()));
  PWSTR id = nullptr;
  // This call fails while the process has set no identity, so failure is the expected result. The
  // request above does carry an application id, and creating the window must not turn it into a
  // taskbar identity. The pointer stays null in that case, which CoTaskMemFree accepts.
  const HRESULT hr = GetCurrentProcessExplicitAppUserModelID(&id);
  EXPECT_TRUE(FAILED(hr)) << shell::win::to_utf8(id != nullptr ? id : L"");
  CoTaskMemFree(id);
}

// ---- Closing: the page is asked by navigating it away ----------------------------------

constexpr wchar_t kProbe[] = L"about:blank";

TEST_F(EngineTest, TheRuntimesBrowserKeysStayOnAndTheLeaveQuestionIsAsked) {
  // WebView2 binds reload, history, find and print itself: nothing of ours
  // may turn them off. The "leave?" question a page's beforeunload asks for
  // is ours to show (the engine's default dialogs are off), so the script
  // dialog event must be subscribed.
  open_window();
  // The value may be unset or TRUE, since leaving the setting alone keeps the runtime's default.
  // Just an explicit FALSE fails.
  EXPECT_NE(webview().settings.browser_accelerator_keys, std::optional<BOOL>(FALSE));
  EXPECT_TRUE(webview().script_dialog);
  EXPECT_EQ(webview().settings.zoom_control, std::optional<BOOL>(FALSE));
}

TEST_F(EngineTest, CloseRequestsGoToTheShellAndTheWindowStaysUntilItAnswers) {
  open_window();
  // Windows' default handling of WM_CLOSE destroys the window. That it still exists below shows
  // that the engine keeps the message to itself and passes on the question.
  SendMessageW(hwnd(), WM_CLOSE, 0, 0);
  SendMessageW(hwnd(), WM_ENDSESSION, FALSE, 0);  // the session goes on
  SendMessageW(hwnd(), WM_ENDSESSION, TRUE, 0);
  pump_messages();
  // Two entries for three messages: WM_ENDSESSION with FALSE means that the session is not ending
  // after all, so it must not ask for a close.
  EXPECT_THAT(events_.close_requests,
              ElementsAre(shell::policy::CloseCause::kUser, shell::policy::CloseCause::kSessionEnding));
  EXPECT_NE(hwnd(), nullptr);
  EXPECT_TRUE(events_.closed.empty());
  EXPECT_FALSE(controller().closed);
}

TEST_F(EngineTest, AskingThePageClosesOnlyOnceItLetItselfBeUnloaded) {
  open_window();
  webview().load(L"https://velmor.test/start");
  // Counted before the probes, so that the comparison at the end shows whether either of them
  // reached the shell.
  const auto navigations = events_.navigations.size();
  const auto loads = events_.loads.size();

  engine_->ask_page_to_close(1);
  // The page is asked by navigating it to a blank page: leaving a page runs its beforeunload, and
  // the outcome of the navigation tells whether it agreed.
  EXPECT_EQ(webview().calls.back(), std::wstring(L"navigate:") + kProbe);
  // The user stays: the runtime ends the probe unsuccessfully.
  auto probe = webview().start({kProbe});
  EXPECT_FALSE(probe.cancelled);
  // A probe that ends unsuccessfully means that the page stays, and the window with it. The engine
  // must also be ready to ask again, as the second half does.
  webview().complete(probe.id, false, kStatusOperationCanceled);
  pump_messages();
  EXPECT_NE(hwnd(), nullptr);
  EXPECT_TRUE(events_.closed.empty());

  // Asked again, the page lets itself be unloaded: the window closes.
  engine_->ask_page_to_close(1);
  probe = webview().start({kProbe});
  EXPECT_FALSE(probe.cancelled);
  webview().commit(probe.id, kProbe);
  // Success means that the page has been unloaded, so nothing is left to ask and the window can
  // go.
  webview().complete(probe.id, true);
  pump_messages();
  EXPECT_EQ(hwnd(), nullptr);
  EXPECT_THAT(events_.closed, ElementsAre(1u));
  EXPECT_TRUE(controller().closed);
  // The probe was the shell's own: no navigation check, no page-load notice.
  EXPECT_EQ(events_.navigations.size(), navigations);
  EXPECT_EQ(events_.loads.size(), loads);
  EXPECT_TRUE(events_.failures.empty());
}

TEST_F(EngineTest, AProbeOvertakenByAnotherNavigationClosesNothing) {
  open_window();
  engine_->ask_page_to_close(1);
  // The page navigates somewhere itself meanwhile: checked as usual.
  webview().load(L"https://velmor.test/next");
  // A later blank navigation of the page's own is checked too (and refused
  // here), and closes nothing.
  const auto own = webview().start({kProbe});
  EXPECT_TRUE(own.cancelled);
  webview().complete(own.id, false, kStatusOperationCanceled);
  pump_messages();
  EXPECT_NE(hwnd(), nullptr);
  EXPECT_TRUE(events_.closed.empty());
  ASSERT_GE(events_.navigations.size(), 2u);
  // The last two questions are the page's navigation and its blank one, in that order. Both
  // reached the shell.
  EXPECT_EQ(events_.navigations[events_.navigations.size() - 2].url, "https://velmor.test/next");
  EXPECT_EQ(events_.navigations.back().url, "about:blank");
}

TEST_F(EngineTest, ClosingWithoutAskingOrWithoutAViewDestroysAtOnce) {
  open_window();
  const auto calls = webview().calls.size();
  engine_->close_window(1);
  // Gone without pumping messages. The unchanged number of calls below proves that no probe was
  // sent first.
  EXPECT_EQ(hwnd(), nullptr);
  EXPECT_THAT(events_.closed, ElementsAre(1u));
  EXPECT_EQ(webview().calls.size(), calls);  // the page was not asked

  // A view still being made has no page to ask.
  RecordingEvents events;
  auto source = std::make_unique<FakeSource>();
  source->defer = true;
  WebView2Engine engine(std::move(source));
  ASSERT_TRUE(engine.initialize(events));
  ASSERT_TRUE(engine.create_window(request()));
  // This is the asking variant, but without a view there is no page that could object or answer.
  // Waiting for one would keep the window open, so it is destroyed in the same call.
  engine.ask_page_to_close(1);
  EXPECT_EQ(engine.native_window(1), nullptr);
  EXPECT_THAT(events.closed, ElementsAre(1u));
}

// ---- What pages ask for ---------------------------------------------------------

TEST_F(EngineTest, DefaultScriptDialogsAreOffAndEveryRequestIsSubscribed) {
  open_window();
  // WebView2 raises its script dialog event only while its default dialogs are off, so the two go
  // together. With the defaults off and no handler, a page's alert or confirm would be answered
  // without anyone seeing it.
  EXPECT_EQ(webview().settings.default_script_dialogs, std::optional<BOOL>(FALSE));
  EXPECT_TRUE(webview().permission_requested);
  EXPECT_TRUE(webview().script_dialog);
  EXPECT_TRUE(webview().download_starting);
  EXPECT_TRUE(webview().basic_authentication);
  EXPECT_TRUE(webview().certificate_error);
  EXPECT_TRUE(webview().client_certificate);
}

// One request and the expected answer. For saves_in_profile, nullopt means that the backend did
// not touch the setting.
struct PermissionCase {
  const wchar_t* uri;
  PermissionKind kind;
  PermissionState state;              // what the backend answered
  std::optional<BOOL> saves_in_profile;
};

class PermissionTable : public EngineTest, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(PermissionTable, ForeignRequestsAreDeniedAndNotRemembered) {
  open_window();
  const auto& c = GetParam();
  FakePermissionArgs args(c.uri, c.kind);
  ASSERT_HRESULT_SUCCEEDED(webview().permission_requested->Invoke(&webview(), &args));
  // A state of kDefault leaves the question to WebView2. A denial comes with FALSE for saving, so
  // the profile does not remember it and the next request is judged afresh.
  EXPECT_EQ(args.state, c.state);
  EXPECT_EQ(args.saves_in_profile, c.saves_in_profile);
  EXPECT_THAT(events_.requests, ElementsAre("permission " + shell::win::to_utf8(c.uri)));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PermissionTable,
    ::testing::Values(
        // The home site: WebView2's own prompt (state left alone).
        PermissionCase{L"https://velmor.test/", PermissionKind::kNotifications, PermissionState::kDefault, std::nullopt},
        PermissionCase{L"https://velmor.test/app", PermissionKind::kCamera, PermissionState::kDefault, std::nullopt},
        PermissionCase{L"https://velmor.test/", PermissionKind::kOtherSensors, PermissionState::kDeny, FALSE},
        PermissionCase{L"https://foreign.test/", PermissionKind::kNotifications, PermissionState::kDeny, FALSE},
        PermissionCase{L"https://foreign.test/", PermissionKind::kGeolocation, PermissionState::kDeny, FALSE},
        PermissionCase{L"https://foreign.test/", PermissionKind::kMicrophone, PermissionState::kDeny, FALSE},
        PermissionCase{L"http://velmor.test/", PermissionKind::kClipboardRead, PermissionState::kDeny, FALSE}));

TEST_F(EngineTest, OnlyTheHomeSitesFilesDownloadUnderASafeNameNeverOverAFile) {
  open_window();
  wchar_t temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring folder = std::wstring(temp) + L"velmor-downloads-test\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  // Takes the name that the first download will want, which forces the engine to find another.
  const std::wstring taken = folder + L"report.csv";
  {
    HANDLE file = CreateFileW(taken.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  // The suggested name goes through two steps. The leading dot is removed, so .report.csv becomes
  // report.csv; that file exists, so the result is report (1).csv.
  FakeDownloadArgs home(L"https://velmor.test/files/report", folder + L".report.csv");
  ASSERT_HRESULT_SUCCEEDED(webview().download_starting->Invoke(&webview(), &home));
  // The path has been chosen by now, so the file can go before the checks. The folder must be
  // empty for RemoveDirectoryW to remove it.
  DeleteFileW(taken.c_str());
  RemoveDirectoryW(folder.c_str());
  EXPECT_FALSE(home.cancel);
  EXPECT_EQ(home.result_path, std::optional<std::wstring>(folder + L"report (1).csv"));

  // A blob address counts by the site inside it, here the home site. The colon is not allowed in a
  // Windows file name and becomes an underscore. The folder does not exist, so no name is taken
  // and no number is added.
  FakeDownloadArgs new_folder(L"blob:https://velmor.test/5678", L"C:\\nowhere\\yet\\a:b.txt");
  ASSERT_HRESULT_SUCCEEDED(webview().download_starting->Invoke(&webview(), &new_folder));
  EXPECT_EQ(new_folder.result_path, std::optional<std::wstring>(L"C:\\nowhere\\yet\\a_b.txt"));

  // Four ways of not being the home site: another host, a data address that names no site, a blob
  // of another host, and the right host over plain http. A refused download is cancelled and its
  // path is left unset.
  for (const wchar_t* uri : {L"https://foreign.test/evil.desktop", L"data:application/octet-stream,x",
                             L"blob:https://foreign.test/1234", L"http://velmor.test/file"}) {
    FakeDownloadArgs foreign(uri, folder + L"evil.desktop");
    ASSERT_HRESULT_SUCCEEDED(webview().download_starting->Invoke(&webview(), &foreign));
    EXPECT_TRUE(foreign.cancel) << shell::win::to_utf8(uri);
    EXPECT_FALSE(foreign.result_path.has_value());
  }
}

TEST_F(EngineTest, CertificateErrorsAreAlwaysCancelledAndReported) {
  open_window();
  for (const wchar_t* uri : {L"https://velmor.test/", L"https://foreign.test/"}) {
    FakeCertificateErrorArgs args(uri);
    ASSERT_HRESULT_SUCCEEDED(webview().certificate_error->Invoke(&webview(), &args));
    // The home site gets no exception. The shell is informed of both failures, in order, but has
    // no say in the action.
    EXPECT_EQ(args.action, ServerCertificateErrorAction::kCancel);
  }
  EXPECT_THAT(events_.certificate_failures, ElementsAre("https://velmor.test/", "https://foreign.test/"));
}

TEST_F(EngineTest, BasicAuthenticationIsCancelledForOtherHosts) {
  open_window();
  FakeBasicAuthenticationArgs home(L"https://www.velmor.test/private");
  FakeBasicAuthenticationArgs exact(L"https://velmor.test/private");
  FakeBasicAuthenticationArgs foreign(L"https://foreign.test/private");
  FakeBasicAuthenticationArgs plain(L"http://velmor.test/private");
  for (auto* args : {&home, &exact, &foreign, &plain}) {
    ASSERT_HRESULT_SUCCEEDED(webview().basic_authentication->Invoke(&webview(), args));
  }
  // The fake home rule accepts velmor.test only; www is tested in the policy's own table.
  EXPECT_TRUE(home.cancel);
  // Not cancelled means that WebView2 goes on to ask the user for a name and password itself.
  EXPECT_FALSE(exact.cancel);
  EXPECT_TRUE(foreign.cancel);
  EXPECT_TRUE(plain.cancel);
}

// The last field is the address the shell is asked about; nullptr means that it must not be asked
// at all.
struct ClientCertificateCase {
  const wchar_t* host;
  int port;
  bool is_proxy;
  bool cancelled;
  const char* server;  // as the core was asked about it
};

class ClientCertificateTable : public EngineTest, public ::testing::WithParamInterface<ClientCertificateCase> {};

TEST_P(ClientCertificateTable, OnlyTheHomeSiteOrTheUsersProxyMayAskForACertificate) {
  open_window();
  const auto& c = GetParam();
  FakeClientCertificateArgs args(c.host, c.port, c.is_proxy);
  ASSERT_HRESULT_SUCCEEDED(webview().client_certificate->Invoke(&webview(), &args));
  EXPECT_EQ(args.cancel, c.cancelled ? TRUE : FALSE);
  if (c.server != nullptr) {
    EXPECT_THAT(events_.requests, ElementsAre(std::string("authentication ") + c.server));
  } else {
    EXPECT_THAT(events_.requests, IsEmpty());
  }
}

// The address is put together from host and port. Port 443 is the default for https and is left
// out, while 8443 and 3128 are kept. An empty host gives no address to judge, so the request is
// cancelled straight away.
INSTANTIATE_TEST_SUITE_P(
    Requests, ClientCertificateTable,
    ::testing::Values(
        // The home site: WebView2's own certificate picker.
        ClientCertificateCase{L"velmor.test", 443, false, false, "https://velmor.test/"},
        ClientCertificateCase{L"foreign.test", 443, false, true, "https://foreign.test/"},
        ClientCertificateCase{L"foreign.test", 8443, false, true, "https://foreign.test:8443/"},
        // The user's own proxy asks as itself.
        ClientCertificateCase{L"proxy.corp.test", 3128, true, false, "https://proxy.corp.test:3128/"},
        // Nobody named: nothing goes out, nobody is asked.
        ClientCertificateCase{L"", 443, false, true, nullptr}));

TEST_F(EngineTest, AForeignFramesDialogIsNeverShown) {
  open_window();
  FakeScriptDialogArgs prompt(L"https://foreign.test/frame", ScriptDialogKind::kPrompt);
  FakeScriptDialogArgs confirm(L"https://foreign.test/frame", ScriptDialogKind::kConfirm);
  FakeScriptDialogArgs leave(L"https://foreign.test/frame", ScriptDialogKind::kBeforeUnload);
  // All three are settled inside the event, without a deferral. The count of accepted is the
  // number of Accept() calls, so 0 is the same as pressing Cancel. For the leave question the
  // answer is yes, or a foreign frame could hold the user on the page.
  for (auto* args : {&prompt, &confirm, &leave}) {
    ASSERT_HRESULT_SUCCEEDED(webview().script_dialog->Invoke(&webview(), args));
    // No dialog is on its way: none is waited for.
    EXPECT_EQ(args->deferrals, 0);
  }
  EXPECT_EQ(prompt.accepted, 0);   // null
  EXPECT_EQ(confirm.accepted, 0);  // false
  EXPECT_EQ(leave.accepted, 1);    // the page is left
  EXPECT_THAT(events_.requests, Contains("dialog https://foreign.test/frame"));
}

TEST_F(EngineTest, AHomeDocumentsDialogWaitsForOurOwnDialog) {
  open_window();
  // No deferral object is supplied here, unlike in the table below, so the engine's request for
  // one fails. It must then show nothing and leave the dialog unaccepted.
  FakeScriptDialogArgs alert(L"https://velmor.test/", ScriptDialogKind::kAlert);
  ASSERT_HRESULT_SUCCEEDED(webview().script_dialog->Invoke(&webview(), &alert));
  // A deferral is taken (this stand-in refuses it, so nothing is shown).
  EXPECT_EQ(alert.deferrals, 1);
  EXPECT_EQ(alert.accepted, 0);
}

// One dialog and the user's answer. What is typed matters for prompts only, and result_text is
// expected only where a prompt was confirmed with OK.
struct HomeDialogCase {
  ScriptDialogKind kind;
  int button;            // what the user presses
  const wchar_t* typed;  // what the user types into a prompt
  int accepted;          // Accept() calls: 1 for OK, 0 for Cancel
  std::optional<std::wstring> result_text;
  const wchar_t* shown;  // the dialog's text
};

class HomeDialogTable : public EngineTest, public ::testing::WithParamInterface<HomeDialogCase> {};

TEST_P(HomeDialogTable, IsShownUnderTheProductsNameAndAnsweredAsTheUserDid) {
  open_window();
  const auto& c = GetParam();
  // The arguments hold a plain pointer to this, so it is declared first and outlives them.
  FakeDeferral deferral;
  FakeScriptDialogArgs args(L"https://velmor.test/account", c.kind);
  args.default_text = L"Ada";
  args.deferral = &deferral;
  ASSERT_HRESULT_SUCCEEDED(webview().script_dialog->Invoke(&webview(), &args));
  // Nothing is shown inside the engine's event: the answer comes later.
  EXPECT_EQ(deferral.completed, 0);

  // Made before the messages are pumped: the dialog opens during pump_messages() and holds that
  // call until someone answers it.
  DialogAnswerer user(c.button, c.typed);
  pump_messages();
  user.finish();
  ASSERT_TRUE(user.seen);
  EXPECT_EQ(user.title, L"Velmor");
  EXPECT_EQ(user.texts, c.shown);
  if (c.kind == ScriptDialogKind::kPrompt) {
    // The page's default text must already be in the field when the dialog opens. It is read
    // separately from what the user then types.
    EXPECT_EQ(user.edit_text, L"Ada");
  }
  EXPECT_EQ(args.accepted, c.accepted);
  EXPECT_EQ(args.result_text, c.result_text);
  // Completed exactly once, on Cancel as well as on OK. The page's script stands still until then,
  // so a missing completion would leave the page hanging.
  EXPECT_EQ(deferral.completed, 1);
}

// The prompt row with Cancel types "Grace" and still expects no result: text entered before
// cancelling is discarded. The leave question has a fixed text of its own in place of the page's
// message.
INSTANTIATE_TEST_SUITE_P(
    Requests, HomeDialogTable,
    ::testing::Values(
        HomeDialogCase{ScriptDialogKind::kAlert, IDOK, L"", 1, std::nullopt, L"Velmor: your session has expired"},
        HomeDialogCase{ScriptDialogKind::kConfirm, IDOK, L"", 1, std::nullopt, L"Velmor: your session has expired"},
        HomeDialogCase{ScriptDialogKind::kConfirm, IDCANCEL, L"", 0, std::nullopt, L"Velmor: your session has expired"},
        HomeDialogCase{ScriptDialogKind::kPrompt, IDOK, L"Grace", 1, std::wstring(L"Grace"),
                       L"Velmor: your session has expired"},
        HomeDialogCase{ScriptDialogKind::kPrompt, IDCANCEL, L"Grace", 0, std::nullopt,
                       L"Velmor: your session has expired"},
        HomeDialogCase{ScriptDialogKind::kBeforeUnload, IDOK, L"", 1, std::nullopt,
                       L"Leave this page? Changes you made may not be saved."},
        HomeDialogCase{ScriptDialogKind::kBeforeUnload, IDCANCEL, L"", 0, std::nullopt,
                       L"Leave this page? Changes you made may not be saved."}));

}  // namespace
}  // namespace velmor::wine_test
