// UTS #46 through the system's icu.dll (Windows 10 1903 and later), loaded
// at run time so that the program still starts where it is missing; then
// every host that needs UTS #46 processing fails to parse.
//
// The declarations below are written from ICU's public C API documentation
// (uidna.h): icu.dll exports the unversioned names.

#include <windows.h>

#include <climits>
#include <cstdint>

#include "shell/platform/win/library.h"
#include "shell/url/idna.h"

namespace shell::url::detail {

namespace {

using UErrorCode = int;
constexpr UErrorCode kUZeroError = 0;
constexpr UErrorCode kUBufferOverflowError = 15;
bool u_failure(UErrorCode code) { return code > kUZeroError; }

struct UIDNA;  // opaque

struct UIDNAInfo {
  std::int16_t size;
  std::int8_t is_transitional_different;
  std::int8_t reserved_b3;
  std::uint32_t errors;
  std::int32_t reserved_i2;
  std::int32_t reserved_i3;
};

using OpenUts46Fn = UIDNA* (*)(std::uint32_t options, UErrorCode* status);
using CloseFn = void (*)(UIDNA* idna);
using NameToAsciiUtf8Fn = std::int32_t (*)(const UIDNA* idna, const char* name,
                                           std::int32_t length, char* dest,
                                           std::int32_t capacity, UIDNAInfo* info,
                                           UErrorCode* status);

// The loaded library and the two UTS #46 instances we use (one per flag
// set); all released at exit.
class IcuLibrary {
 public:
  IcuLibrary() {
    // From System32 only: an icu.dll beside the program is not the system's.
    library_ = shell::win::Library::system(L"icu.dll");
    if (!library_) return;
    const auto open = library_.function<OpenUts46Fn>("uidna_openUTS46");
    close_ = library_.function<CloseFn>("uidna_close");
    to_ascii_ = library_.function<NameToAsciiUtf8Fn>("uidna_nameToASCII_UTF8");
    if (open == nullptr || close_ == nullptr || to_ascii_ == nullptr) return;
    constexpr std::uint32_t kOptions = kIdnaCheckBidi | kIdnaCheckContextJ |
                                       kIdnaNontransitionalToAscii |
                                       kIdnaNontransitionalToUnicode;
    UErrorCode status = kUZeroError;
    lenient_ = open(kOptions, &status);
    if (u_failure(status)) lenient_ = nullptr;
    status = kUZeroError;
    strict_ = open(kOptions | kIdnaUseStd3Rules, &status);
    if (u_failure(status)) strict_ = nullptr;
  }
  ~IcuLibrary() {
    if (close_ != nullptr) {
      if (lenient_ != nullptr) close_(lenient_);
      if (strict_ != nullptr) close_(strict_);
    }
  }
  IcuLibrary(const IcuLibrary&) = delete;
  IcuLibrary& operator=(const IcuLibrary&) = delete;

  bool loaded() const { return library_ && to_ascii_ != nullptr; }
  const UIDNA* instance(bool use_std3) const { return use_std3 ? strict_ : lenient_; }
  NameToAsciiUtf8Fn to_ascii() const { return to_ascii_; }

 private:
  shell::win::Library library_;  // unloaded last, after the instances are closed
  CloseFn close_ = nullptr;
  NameToAsciiUtf8Fn to_ascii_ = nullptr;
  UIDNA* lenient_ = nullptr;
  UIDNA* strict_ = nullptr;
};

const IcuLibrary& icu() {
  static const IcuLibrary library;  // loaded once; C++ makes this thread-safe
  return library;
}

}  // namespace

bool icu_available() {
  return icu().loaded() && icu().instance(false) != nullptr && icu().instance(true) != nullptr;
}

IdnaStatus icu_name_to_ascii(std::string_view utf8, bool use_std3, std::string& out,
                             std::uint32_t& errors) {
  const IcuLibrary& library = icu();
  if (!library.loaded()) return IdnaStatus::kUnavailable;
  const UIDNA* idna = library.instance(use_std3);
  if (idna == nullptr) return IdnaStatus::kFailed;
  if (utf8.size() > INT32_MAX / 8) return IdnaStatus::kFailed;
  const auto length = static_cast<std::int32_t>(utf8.size());

  out.resize(utf8.size() * 2 + 16);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info{static_cast<std::int16_t>(sizeof(UIDNAInfo)), 0, 0, 0, 0, 0};
    UErrorCode status = kUZeroError;
    const std::int32_t written =
        library.to_ascii()(idna, utf8.data(), length, out.data(),
                           static_cast<std::int32_t>(out.size()), &info, &status);
    if (status == kUBufferOverflowError && attempt == 0) {
      out.resize(static_cast<std::size_t>(written));
      continue;
    }
    if (u_failure(status) || written < 0) return IdnaStatus::kFailed;
    out.resize(static_cast<std::size_t>(written));
    errors = info.errors;
    return IdnaStatus::kDone;
  }
  return IdnaStatus::kFailed;
}

}  // namespace shell::url::detail
