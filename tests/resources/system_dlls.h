#pragma once
// The DLLs Velmor.exe may import: parts of Windows only. Anything else (the
// MinGW runtime, WebView2Loader.dll, ...) would have to ship beside the exe.

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace velmor::resources {

inline bool IsSystemDll(std::string_view name) {
  static constexpr std::array<std::string_view, 28> kSystemDlls = {
      "advapi32.dll", "bcrypt.dll",   "comctl32.dll", "comdlg32.dll", "credui.dll",  "crypt32.dll", "dwmapi.dll",
      "gdi32.dll",    "imm32.dll",    "iphlpapi.dll",    "kernel32.dll", "msvcrt.dll",   "ntdll.dll",   "ole32.dll",
      "oleaut32.dll", "rpcrt4.dll",   "secur32.dll",  "shcore.dll",   "shell32.dll", "shlwapi.dll",
      "ucrtbase.dll", "user32.dll",   "userenv.dll",  "uxtheme.dll",  "version.dll", "winhttp.dll",
      "winmm.dll",    "ws2_32.dll"};
  // API sets of the Universal CRT and of the core system.
  static constexpr std::array<std::string_view, 2> kApiSetPrefixes = {"api-ms-win-crt-", "api-ms-win-core-"};
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (std::find(kSystemDlls.begin(), kSystemDlls.end(), lower) != kSystemDlls.end()) return true;
  return lower.ends_with(".dll") && std::any_of(kApiSetPrefixes.begin(), kApiSetPrefixes.end(),
                                                [&](std::string_view prefix) { return lower.starts_with(prefix); });
}

}  // namespace velmor::resources
