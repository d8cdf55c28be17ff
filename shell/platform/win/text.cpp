/*
 * Converts text between UTF-8 and UTF-16, words system errors and quotes command-line arguments.
 * Both error formatters build on system_message, which goes through to_utf8, so the message they
 * add is UTF-8. A failed conversion gives an empty string, and a missing system message just
 * leaves out its part of the error text.
 */
#include "shell/platform/win/text.h"

#include <cstdio>

#include "shell/platform/win/handles.h"

namespace shell::win {

std::wstring to_utf16(std::string_view text) {
  if (text.empty()) return {};
  // The first call measures, the second fills. The length is passed explicitly, so the view needs
  // no terminator and none is counted in the result.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
  return result;
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr,
                      nullptr);
  return result;
}

std::string system_message(DWORD code) {
  wchar_t* raw = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  // With ALLOCATE_BUFFER the system stores the address of its own buffer in raw, hence the cast
  // above; owning it before the length test frees it on each return.
  const LocalMemory<wchar_t> buffer(raw);
  if (length == 0 || buffer == nullptr) return {};
  std::wstring_view message(buffer.get(), length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.remove_suffix(1);
  }
  return to_utf8(message);
}

std::string win32_error_text(std::string_view what, DWORD code) {
  std::string result(what);
  result += " (error " + std::to_string(code);
  if (auto message = system_message(code); !message.empty()) result += ": " + message;
  result += ")";
  return result;
}

std::string hresult_text(std::string_view what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  std::string result(what);
  result += " (HRESULT ";
  result += code;
  if (auto message = system_message(static_cast<DWORD>(hr)); !message.empty()) result += ": " + message;
  result += ")";
  return result;
}

std::wstring quote_argument(std::wstring_view argument) {
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      result.append(backslashes * 2 + 1, L'\\');
    } else {
      result.append(backslashes, L'\\');
    }
    backslashes = 0;
    result += c;
  }
  // Before the closing quote every backslash is doubled.
  result.append(backslashes * 2, L'\\');
  result += L'"';
  return result;
}

}  // namespace shell::win
