#pragma once
// The one piece of the URL parser that needs ICU: UTS #46 processing of a
// domain that is not pure ASCII (internal). Each platform has one
// implementation: idna_icu.cpp links ICU (Linux), idna_windows.cpp loads the
// system's icu.dll at run time (Windows 10 1903 and later).

#include <cstdint>
#include <string>
#include <string_view>

namespace shell::url::detail {

// ICU's UTS #46 error bits (UIDNA_ERROR_* in ICU's uidna.h, stable API).
// idna_icu.cpp checks them against ICU's own header.
inline constexpr std::uint32_t kIdnaErrorEmptyLabel = 0x1;
inline constexpr std::uint32_t kIdnaErrorLabelTooLong = 0x2;
inline constexpr std::uint32_t kIdnaErrorDomainNameTooLong = 0x4;
inline constexpr std::uint32_t kIdnaErrorLeadingHyphen = 0x8;
inline constexpr std::uint32_t kIdnaErrorTrailingHyphen = 0x10;
inline constexpr std::uint32_t kIdnaErrorHyphen34 = 0x20;

// ICU's uidna_openUTS46 option bits.
inline constexpr std::uint32_t kIdnaUseStd3Rules = 0x2;
inline constexpr std::uint32_t kIdnaCheckBidi = 0x4;
inline constexpr std::uint32_t kIdnaCheckContextJ = 0x8;
inline constexpr std::uint32_t kIdnaNontransitionalToAscii = 0x10;
inline constexpr std::uint32_t kIdnaNontransitionalToUnicode = 0x20;

enum class IdnaStatus {
  kDone,         // out and errors are set
  kUnavailable,  // no ICU on this system
  kFailed,       // ICU itself failed (memory, absurd length)
};

// UTS #46 ToASCII of well-formed UTF-8 with CheckBidi, CheckJoiners and
// nontransitional processing, and UseSTD3ASCIIRules when use_std3; errors
// gets ICU's error bits, unfiltered: the caller decides which ones count.
// Thread-safe.
IdnaStatus icu_name_to_ascii(std::string_view utf8, bool use_std3, std::string& out,
                             std::uint32_t& errors);

// True when UTS #46 processing is possible: always with the linked ICU,
// only where icu.dll exists on Windows.
bool icu_available();

// How many domains this thread has handed to UTS #46 processing (with or
// without ICU present): the tests use it to tell which inputs needed ICU.
std::uint64_t uts46_call_count();

}  // namespace shell::url::detail
