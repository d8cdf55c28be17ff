// Downloads against the stand-in WebView2 (downloads.cpp).
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace velmor::wine_test {
namespace {

// Each case hands the engine a fake download event and reads back two outcomes: whether it was
// cancelled, and the path the engine chose in place of the suggested one.
TEST_F(EngineTest, OnlyTheHomeSitesFilesDownloadUnderASafeNameNeverOverAFile) {
  open_window();
  wchar_t temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring folder = std::wstring(temp) + L"velmor-downloads-test\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  // The suggested ".report.csv" loses its leading dot and then meets this existing file, so " (1)"
  // goes in before the extension.
  const std::wstring taken = folder + L"report.csv";
  {
    HANDLE file = CreateFileW(taken.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  FakeDownloadArgs home(L"https://velmor.test/files/report", folder + L".report.csv");
  ASSERT_HRESULT_SUCCEEDED(webview().download_starting->Invoke(&webview(), &home));
  // The path was chosen during Invoke, so the file is no longer needed. It goes first because
  // RemoveDirectoryW takes only an empty folder.
  DeleteFileW(taken.c_str());
  RemoveDirectoryW(folder.c_str());
  EXPECT_FALSE(home.cancel);
  EXPECT_EQ(home.result_path, std::optional<std::wstring>(folder + L"report (1).csv"));

  // A blob address counts as home by the origin inside it.
  FakeDownloadArgs new_folder(L"blob:https://velmor.test/5678", L"C:\\nowhere\\yet\\a:b.txt");
  ASSERT_HRESULT_SUCCEEDED(webview().download_starting->Invoke(&webview(), &new_folder));
  EXPECT_EQ(new_folder.result_path, std::optional<std::wstring>(L"C:\\nowhere\\yet\\a_b.txt"));

  // Refused: another host, an address without a host, another host's blob, and the home host over
  // plain http.
  for (const wchar_t* uri : {L"https://foreign.test/evil.desktop", L"data:application/octet-stream,x",
                             L"blob:https://foreign.test/1234", L"http://velmor.test/file"}) {
    FakeDownloadArgs foreign(uri, folder + L"evil.desktop");
    ASSERT_HRESULT_SUCCEEDED(webview().download_starting->Invoke(&webview(), &foreign));
    EXPECT_TRUE(foreign.cancel) << shell::win::to_utf8(uri);
    EXPECT_FALSE(foreign.result_path.has_value());
  }
}

}  // namespace
}  // namespace velmor::wine_test
