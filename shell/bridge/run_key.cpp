/*
 * Makes the random run key and compares a received key with it without stopping at the first
 * difference. fill_random fills the buffer from the system generator, and generate_run_key writes
 * it as hex only once that has succeeded, so a failure yields an error and no key.
 */
#include "shell/bridge/run_key.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

namespace shell::bridge {
namespace {

shell::Result<void> fill_random(std::uint8_t* data, std::size_t size) {
#ifdef _WIN32
  const NTSTATUS status = BCryptGenRandom(nullptr, data, static_cast<ULONG>(size),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status)) {
    return shell::Error{"BCryptGenRandom failed with status " +
                        std::to_string(static_cast<unsigned long>(status))};
  }
  return {};
#else
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(data + filled, size - filled, 0);
    if (got < 0) {
      // A signal interrupted the call before it delivered bytes, so it is simply repeated.
      if (errno == EINTR) {
        continue;
      }
      return shell::Error{std::string("getrandom failed: ") + std::strerror(errno)};
    }
    // getrandom may return fewer bytes than asked for; the next round continues behind them.
    filled += static_cast<std::size_t>(got);
  }
  return {};
#endif
}

}  // namespace

shell::Result<std::string> generate_run_key() {
  std::array<std::uint8_t, kRunKeyBytes> bytes{};
  if (auto filled = fill_random(bytes.data(), bytes.size()); !filled) {
    return filled.error();
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  key.reserve(kRunKeyLength);
  for (const std::uint8_t byte : bytes) {
    // High half first: byte 0x3a becomes "3a".
    key.push_back(digits[byte >> 4]);
    key.push_back(digits[byte & 0x0f]);
  }
  return key;
}

bool constant_time_equal(std::string_view given, std::string_view expected) {
  // A wrong length is recorded rather than returned at once, so the loop still covers the whole
  // expected key.
  unsigned difference = given.size() == expected.size() ? 0U : 1U;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Positions past the end of given read as zero; the length difference already rules out a
    // match.
    const unsigned char got = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference |= static_cast<unsigned>(got ^ static_cast<unsigned char>(expected[i]));
  }
  return difference == 0;
}

}  // namespace shell::bridge
