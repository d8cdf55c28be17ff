// The Windows external opener under Wine. Addresses handed to the browser
// are captured by record-url.sh (the prefix's WineBrowser "browser").
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/opener/external_opener.h"
#include "shell/platform/win/text.h"
#include "test_support.h"

namespace velmor::wine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
namespace platform = shell::opener::platform;

TEST(WindowsOpener, RecognisesExistingDirectories) {
  TempFolder temp;
  const std::wstring unicode_folder = temp.path() + L"\\\u00F1and\u65E5";
  ASSERT_TRUE(CreateDirectoryW(unicode_folder.c_str(), nullptr));
  const std::wstring file = temp.path() + L"\\file.txt";
  // CREATE_NEW fails when the name is taken, so a valid handle means that the file was made here.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  CloseHandle(handle);

  struct Case {
    std::string path;
    bool directory;
  };
  const Case cases[] = {
      {shell::win::to_utf8(temp.path()), true},
      {shell::win::to_utf8(unicode_folder), true},  // UTF-8 in, UTF-16 to the system
      {"C:\\windows", true},
      {shell::win::to_utf8(file), false},
      {shell::win::to_utf8(temp.path()) + "\\missing", false},
      {"", false},
      {"https://velmor.io/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::is_existing_directory(c.path), c.directory) << c.path;
}

TEST(WindowsOpener, AMissingFolderCannotBeShown) {
  auto revealed = platform::reveal_directory("C:\\no\\such\\velmor\\folder");
  ASSERT_FALSE(revealed);
  // The match stops before the error number, which is left open.
  EXPECT_THAT(revealed.error().message, HasSubstr("ShellExecuteExW failed (error "));
}

TEST(WindowsOpener, WebAddressesGoToTheDefaultBrowserAndLocalFilesNowhere) {
  const OpenedUrls opened;
  ASSERT_TRUE(opened.available()) << "VELMOR_OPENED_URLS is not set";
  const shell::opener::ExternalOpener opener;
  // Refused before anything is launched.
  for (const char* local : {"file:///C:/windows/win.ini", "C:\\windows\\notepad.exe", "c:/windows/win.ini"}) {
    auto result = opener.open_url(local, std::nullopt);
    // Stops the test before error() is read from a result that succeeded.
    ASSERT_FALSE(result) << local;
    EXPECT_THAT(result.error().message, HasSubstr("refusing to launch a local file")) << local;
  }
  ASSERT_TRUE(opener.open_url("https://velmor.io/docs?q=a%20b#top", std::nullopt));
  // This goes past ExternalOpener straight to the platform call, with ñ as its two raw UTF-8
  // bytes, which must arrive unchanged.
  ASSERT_TRUE(platform::open_with_default_handler("https://example.test/\xC3\xB1", std::nullopt));
  // Only the web addresses arrived (each through its own winebrowser, so in
  // either order).
  EXPECT_THAT(opened.wait_for(2), UnorderedElementsAre("https://velmor.io/docs?q=a%20b#top", "https://example.test/\xC3\xB1"));
}

TEST(WindowsOpener, ANamedProgramGetsTheAddressAsItsOneArgument) {
  TempFolder temp;
  const std::wstring record = temp.path() + L"\\arguments.txt";
  // The launched program inherits this variable, and it makes the probe write its arguments to the
  // file, one per line, and exit.
  ASSERT_TRUE(SetEnvironmentVariableW(L"VELMOR_PROBE_ARGS", record.c_str()));
  const std::string program = shell::win::to_utf8(program_folder() + L"\\velmor_wine_probe.exe");
  // Spaces, quotes and backslashes must survive the command line.
  const std::string address = "https://example.test/a b\"c\\?x=\\\"y\\";
  // The address ends in a single backslash. Inside a quoted argument it has to be doubled, or it
  // would escape the closing quote.
  ASSERT_TRUE(platform::open_with_default_handler(address, program));

  std::vector<std::string> lines;
  // Up to 200 rounds of 100 ms, about 20 seconds, ending with the first round that reads a line.
  // Until the file exists the stream yields none.
  for (int i = 0; i < 200 && lines.empty(); ++i) {
    Sleep(100);
    std::ifstream file{std::filesystem::path(record)};
    for (std::string line; std::getline(file, line);) lines.push_back(line);
  }
  SetEnvironmentVariableW(L"VELMOR_PROBE_ARGS", nullptr);
  // Exactly one line is accepted, so an address split at its space would show up as extra
  // arguments.
  EXPECT_THAT(lines, ElementsAre(address));
}

}  // namespace
}  // namespace velmor::wine_test
