// UTS #46 through the ICU library linked into the program (Linux).

#include <unicode/uidna.h>

#include <climits>
#include <memory>

#include "shell/url/idna.h"

namespace shell::url::detail {

// Converts a UTF-8 host name to its ASCII form by calling ICU. Both entry points get their ICU
// handle from uts46(), which opens a lenient and a strict (STD3) instance on its first call and
// returns those same two afterwards. Option bits go to ICU and error bits come back from it
// untranslated, so these assertions stop the build if a project constant drifts from ICU's value.
static_assert(kIdnaErrorEmptyLabel == UIDNA_ERROR_EMPTY_LABEL);
static_assert(kIdnaErrorLabelTooLong == UIDNA_ERROR_LABEL_TOO_LONG);
static_assert(kIdnaErrorDomainNameTooLong == UIDNA_ERROR_DOMAIN_NAME_TOO_LONG);
static_assert(kIdnaErrorLeadingHyphen == UIDNA_ERROR_LEADING_HYPHEN);
static_assert(kIdnaErrorTrailingHyphen == UIDNA_ERROR_TRAILING_HYPHEN);
static_assert(kIdnaErrorHyphen34 == UIDNA_ERROR_HYPHEN_3_4);
static_assert(kIdnaUseStd3Rules == UIDNA_USE_STD3_RULES);
static_assert(kIdnaCheckBidi == UIDNA_CHECK_BIDI);
static_assert(kIdnaCheckContextJ == UIDNA_CHECK_CONTEXTJ);
static_assert(kIdnaNontransitionalToAscii == UIDNA_NONTRANSITIONAL_TO_ASCII);
static_assert(kIdnaNontransitionalToUnicode == UIDNA_NONTRANSITIONAL_TO_UNICODE);

namespace {

struct UidnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using UidnaPtr = std::unique_ptr<UIDNA, UidnaCloser>;

UidnaPtr open_uts46(std::uint32_t options) {
  UErrorCode status = U_ZERO_ERROR;
  // The handle gets its owner before status is checked, so the failure return below cannot leak
  // it.
  UidnaPtr idna(uidna_openUTS46(options, &status));
  if (U_FAILURE(status)) return nullptr;
  return idna;
}

// A UTS #46 instance is immutable once opened, so one per flag set serves
// every thread.
const UIDNA* uts46(bool use_std3) {
  constexpr std::uint32_t kOptions = kIdnaCheckBidi | kIdnaCheckContextJ |
                                     kIdnaNontransitionalToAscii |
                                     kIdnaNontransitionalToUnicode;
  // A failed open stays null for the life of the process; it is not tried again.
  static const UidnaPtr lenient = open_uts46(kOptions);
  static const UidnaPtr strict = open_uts46(kOptions | kIdnaUseStd3Rules);
  return use_std3 ? strict.get() : lenient.get();
}

}  // namespace

bool icu_available() { return uts46(false) != nullptr && uts46(true) != nullptr; }

IdnaStatus icu_name_to_ascii(std::string_view utf8, bool use_std3, std::string& out,
                             std::uint32_t& errors) {
  const UIDNA* idna = uts46(use_std3);
  if (idna == nullptr) return IdnaStatus::kFailed;
  // The limit keeps size * 2 + 16 inside int32_t: at most 268435455 * 2 + 16 = 536870926.
  if (utf8.size() > INT32_MAX / 8) return IdnaStatus::kFailed;
  const auto length = static_cast<std::int32_t>(utf8.size());

  // Punycode rarely makes a name longer than twice its UTF-8 form; retry
  // with the exact size when it does.
  out.resize(utf8.size() * 2 + 16);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    // Status must be reset for each attempt, since ICU functions return at once when handed a
    // status that already holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t written =
        uidna_nameToASCII_UTF8(idna, utf8.data(), length, out.data(),
                               static_cast<std::int32_t>(out.size()), &info, &status);
    // On overflow ICU returns the length it needs, which becomes the size for the second attempt.
    // A second overflow falls through to the failure check.
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.resize(static_cast<std::size_t>(written));
      continue;
    }
    if (U_FAILURE(status) || written < 0) return IdnaStatus::kFailed;
    out.resize(static_cast<std::size_t>(written));
    // A name that breaks the rules still ends in kDone, with the broken rules as bits in errors,
    // so callers must look at both. On kFailed errors is left untouched.
    errors = info.errors;
    return IdnaStatus::kDone;
  }
  return IdnaStatus::kFailed;
}

}  // namespace shell::url::detail
