#pragma once
// Small helpers shared by the Wine tests.

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/platform/win/text.h"

namespace velmor::wine_test {

// The folder of the running test program (where the fake DLLs are built).
inline std::wstring program_folder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring result(path, length);
  return result.substr(0, result.find_last_of(L'\\'));
}

// Handles the thread's messages until none are waiting.
inline void pump_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// A fresh folder under %TEMP%, removed with its content afterwards.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    path_ = std::wstring(base) + L"velmor-wine-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    remove_tree(path_);
  }
  const std::wstring& path() const { return path_; }

 private:
  static void remove_tree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring child = folder + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          remove_tree(child);
        } else {
          DeleteFileW(child.c_str());
        }
      } while (FindNextFileW(find, &entry));
      FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
  }
  std::wstring path_;
};

// The addresses record-url.sh wrote for this test (VELMOR_OPENED_URLS, a
// Unix path, seen through Wine's Z: drive).
class OpenedUrls {
 public:
  OpenedUrls() {
    wchar_t unix_path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"VELMOR_OPENED_URLS", unix_path, MAX_PATH) == 0) return;
    path_ = std::wstring(L"Z:") + unix_path;
    for (auto& c : path_) {
      if (c == L'/') c = L'\\';
    }
    DeleteFileW(path_.c_str());
  }
  bool available() const { return !path_.empty(); }

  // Waits (bounded) until `count` addresses have arrived; returns them all.
  std::vector<std::string> wait_for(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(20)) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::string> lines;
    for (;;) {
      lines = read();
      if (lines.size() >= count || std::chrono::steady_clock::now() > deadline) return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  std::vector<std::string> read() const {
    std::vector<std::string> lines;
    std::ifstream file{std::filesystem::path(path_)};
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::wstring path_;
};

}  // namespace velmor::wine_test
