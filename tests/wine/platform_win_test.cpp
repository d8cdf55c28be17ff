// shell/platform/win under Wine as the backend uses it: text and quoting,
// the missing-runtime dialog, the user folders.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <functional>
#include <thread>

#include "dialog_answerer.h"
#include "shell/platform/user_folders.h"
#include "shell/platform/win/text.h"
#include "shell/webview2/missing_runtime_dialog.h"
#include "shell/webview2/runtime.h"
#include "test_support.h"

namespace velmor::wine_test {
namespace {

using namespace shell::webview2;

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// ---- Text --------------------------------------------------------------------------

TEST(WinText, ConvertsBetweenUtf8AndUtf16) {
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
    // Both directions are checked for each pair. The last one turns four UTF-8 bytes into two
    // UTF-16 units, D83D DE00, and must come back as the same four bytes.
    EXPECT_EQ(shell::win::to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(shell::win::to_utf8(c.utf16), c.utf8) << c.utf8;
  }
  // Broken input is replaced, not dropped or cut short.
  EXPECT_EQ(shell::win::to_utf16("a\xFF" "b"), L"a\uFFFDb");
}

// The quoted form itself is not compared. What counts is that the system's own parser gives back
// the text that went in.
TEST(WinText, QuotedArgumentsReadBackUnchanged) {
  // A backslash is special to the parser only in a run that ends at a quote, so the cases put
  // backslashes before a quote, at the very end, and in the middle of a path where they must stay
  // as they are.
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
    // The parser reads the first word as the program name, by simpler rules without backslash
    // escapes, so the argument under test has to come second.
    const std::wstring command_line = L"program.exe " + shell::win::quote_argument(argument);
    int count = 0;
    LPWSTR* parsed = CommandLineToArgvW(command_line.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    // A wrong count shows lost quoting: without quotes "with space" would give 3 and the empty
    // argument 1.
    ASSERT_EQ(count, 2) << shell::win::to_utf8(command_line);
    EXPECT_EQ(std::wstring(parsed[1]), argument) << shell::win::to_utf8(command_line);
    // The array and its strings are one block that the caller has to free.
    LocalFree(parsed);
  }
}

TEST(WinText, ErrorTextsCarryTheCode) {
  // ERROR_FILE_NOT_FOUND is 2. The match ends there because the system's message text depends on
  // the language.
  EXPECT_THAT(shell::win::win32_error_text("opening", ERROR_FILE_NOT_FOUND), HasSubstr("opening (error 2"));
  EXPECT_THAT(shell::win::hresult_text("creating", shell::webview2::kRuntimeNotFound),
              HasSubstr("creating (HRESULT 0x80070002"));
}

// ---- Missing-runtime dialog -------------------------------------------------------

TEST(MissingRuntimeDialog, AsksForTheErrorDialogWithTheDownloadLink) {
  // The configuration is checked as plain data, so no dialog has to appear on screen.
  const TASKDIALOGCONFIG config = missing_runtime_dialog_config();
  EXPECT_EQ(config.cbSize, sizeof(TASKDIALOGCONFIG));
  EXPECT_EQ(config.hwndParent, nullptr);
  EXPECT_EQ(config.hInstance, nullptr);
  // Without the hyperlink flag the <A> markup in the content would show as plain text, and the
  // cancellation flag lets Esc and the close button end the dialog.
  EXPECT_EQ(config.dwFlags, TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION);
  EXPECT_EQ(config.dwCommonButtons, TDCBF_OK_BUTTON);
  EXPECT_EQ(config.cButtons, 0u);
  EXPECT_EQ(config.pButtons, nullptr);
  EXPECT_EQ(std::wstring(config.pszWindowTitle), L"Error");
  // A predefined icon is a resource number cast to a pointer, so the pointer is compared and must
  // not be read as a string.
  EXPECT_EQ(config.pszMainIcon, TD_ERROR_ICON);
  EXPECT_EQ(config.pszMainInstruction, nullptr);
  EXPECT_EQ(std::wstring(config.pszContent),
            L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from "
            L"<A href=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
            L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n\n"
            L"You may have it installed on another user account, but it is not available for this one.\n");
  // The next test calls this same function directly, in place of a real click.
  EXPECT_EQ(config.pfCallback, &missing_runtime_dialog_callback);
}

TEST(MissingRuntimeDialog, ClickedLinkGoesToTheBrowser) {
  const OpenedUrls opened;
  ASSERT_TRUE(opened.available()) << "VELMOR_OPENED_URLS is not set";
  // Other notifications do nothing.
  EXPECT_EQ(missing_runtime_dialog_callback(nullptr, TDN_CREATED, 0, 0, 0), S_OK);
  // For a clicked link the dialog passes the address as a wide string in lParam, which the call
  // imitates.
  EXPECT_EQ(missing_runtime_dialog_callback(nullptr, TDN_HYPERLINK_CLICKED, 0,
                                            reinterpret_cast<LPARAM>(kRuntimeDownloadAddress), 0),
            S_OK);
  // Exactly one address may arrive, which also shows that the earlier TDN_CREATED opened nothing.
  EXPECT_THAT(opened.wait_for(1), ElementsAre("https://developer.microsoft.com/en-us/microsoft-edge/webview2/"));
}

// ---- Data folder ---------------------------------------------------------------------

TEST(UserFolders, LocalAppDataIsTheUsersLocalApplicationData) {
  wchar_t local_app_data[MAX_PATH] = {};
  // Zero would mean that the variable is unset or empty, leaving nothing to compare with.
  ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", local_app_data, MAX_PATH), 0u);
  EXPECT_EQ(shell::platform::local_app_data_folder(), shell::win::to_utf8(local_app_data));
}

TEST(UserFolders, AProfileFolderIsCreatedAndCheckedWritable) {
  TempFolder temp;
  const std::string base = shell::win::to_utf8(temp.path());
  // A plain file stands in the way of two cases: asked for itself it is "not a folder", and as the
  // parent of "below" it makes creation fail.
  const std::string file = base + "\\file.txt";
  HANDLE handle = CreateFileW(shell::win::to_utf16(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  CloseHandle(handle);

  struct Case {
    std::string folder;
    const char* error;  // nullptr: usable
  };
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
      // INVALID_FILE_ATTRIBUTES has all bits set, so the directory check below would pass for a
      // missing folder without this one.
      EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << c.folder;
      EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << c.folder;
      // The probe is gone again.
      EXPECT_EQ(GetFileAttributesW(shell::win::to_utf16(c.folder + "\\.velmor-write-check").c_str()),
                INVALID_FILE_ATTRIBUTES)
          << c.folder;
    } else {
      ASSERT_FALSE(prepared) << c.folder;
      // rfind from position 0 matches only at the start, so the message must begin with the
      // expected text while the error number after it stays open.
      EXPECT_EQ(prepared.error().message.rfind(c.error, 0), 0u) << c.folder << ": " << prepared.error().message;
    }
  }
}

}  // namespace
}  // namespace velmor::wine_test
