#pragma once
// The run key: a secret made fresh for each run and given only to the pages'
// bridge script, so that a message without it is not a call.

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace shell::bridge {

inline constexpr std::size_t kRunKeyBytes = 16;
inline constexpr std::size_t kRunKeyLength = 2 * kRunKeyBytes;  // lowercase hex

// 128 bits from the operating system's random generator as 32 lowercase hex
// digits. Fails rather than falling back to a weaker source.
shell::Result<std::string> generate_run_key();

// Compares in time that depends on the expected key's length only, so that
// timing does not tell a page how much of a guess was right.
bool constant_time_equal(std::string_view given, std::string_view expected);

}  // namespace shell::bridge
