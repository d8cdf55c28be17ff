#pragma once
// Text helpers for the Windows side of the shell: UTF-8 <-> UTF-16, error
// texts for Win32 codes and HRESULTs, command-line quoting. Header-only so
// that the opener (in the engine-independent library) can use them too.

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace shell::win {

// UTF-8 to UTF-16. Invalid sequences become U+FFFD rather than failing:
// the texts come from our own settings and from pages.
inline std::wstring to_utf16(std::string_view text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
  return result;
}

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
inline std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr,
                      nullptr);
  return result;
}

// The system's message for a Win32 error code or HRESULT, without the
// trailing line break; empty when the system has none.
inline std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return {};
  std::wstring_view message(buffer, length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.remove_suffix(1);
  }
  std::string result = to_utf8(message);
  LocalFree(buffer);
  return result;
}

// "what failed (error 5: Access is denied.)"
inline std::string win32_error_text(std::string_view what, DWORD code) {
  std::string result(what);
  result += " (error " + std::to_string(code);
  if (auto message = system_message(code); !message.empty()) result += ": " + message;
  result += ")";
  return result;
}

// "what failed (HRESULT 0x80070005: Access is denied.)"
inline std::string hresult_text(std::string_view what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  std::string result(what);
  result += " (HRESULT ";
  result += code;
  if (auto message = system_message(static_cast<DWORD>(hr)); !message.empty()) result += ": " + message;
  result += ")";
  return result;
}

// Quotes one argument so that CommandLineToArgvW (and the C runtime's
// parser) read it back unchanged: backslashes are literal except before a
// quote, where they and the quote are escaped.
inline std::wstring quote_argument(std::wstring_view argument) {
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
