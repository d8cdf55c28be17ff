#pragma once
// Text helpers for the Windows side of the shell: UTF-8 <-> UTF-16, error
// texts for Win32 codes and HRESULTs, command-line quoting.

#include <windows.h>

#include <string>
#include <string_view>

namespace shell::win {

// UTF-8 to UTF-16. Invalid sequences become U+FFFD rather than failing:
// the texts come from our own settings and from pages.
std::wstring to_utf16(std::string_view text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);

// The system's message for a Win32 error code or HRESULT, without the
// trailing line break; empty when the system has none.
std::string system_message(DWORD code);

// "what failed (error 5: Access is denied.)"
std::string win32_error_text(std::string_view what, DWORD code);

// "what failed (HRESULT 0x80070005: Access is denied.)"
std::string hresult_text(std::string_view what, HRESULT hr);

// Quotes one argument so that CommandLineToArgvW (and the C runtime's
// parser) read it back unchanged: backslashes are literal except before a
// quote, where they and the quote are escaped.
std::wstring quote_argument(std::wstring_view argument);

}  // namespace shell::win
