// Stand-in for Microsoft's WebView2 bootstrapper, served to the test setup:
// appends one line to the file named by VELMOR_BOOTSTRAPPER_RECORD, its
// arguments joined by single spaces, and exits 0. Nothing else, except that
// with the first argument "/hang" it then waits for ever (for the tests of
// the setup's time limit).
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string to_utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"VELMOR_BOOTSTRAPPER_RECORD", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 2;
  const std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path, L"ab"));
  if (!file) return 2;
  std::wstring line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += L' ';
    line += argv[i];
  }
  const std::string text = to_utf8(line) + "\n";
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  if (argc > 1 && std::wstring(argv[1]) == L"/hang") {
    std::fflush(file.get());
    Sleep(INFINITE);
  }
  return written ? 0 : 2;
}
