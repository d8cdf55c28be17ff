/*
 * Checks the form of generated run keys and the comparison used on them. The generator returns a
 * result that may hold an error, so success is asserted before the value is read.
 */
#include "shell/bridge/run_key.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using shell::bridge::constant_time_equal;
using shell::bridge::generate_run_key;

TEST(RunKey, Is32LowercaseHexDigitsAndFreshEachTime) {
  auto first = generate_run_key();
  auto second = generate_run_key();
  ASSERT_TRUE(first.ok()) << first.error().message;
  ASSERT_TRUE(second.ok()) << second.error().message;
  for (const std::string& key : {first.value(), second.value()}) {
    ASSERT_EQ(key.size(), 32U) << key;
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
  }
  // Thirty-two hex digits allow 16^32 keys, so two equal random ones would point to a repeating
  // source and not to chance.
  EXPECT_NE(first.value(), second.value());
}

TEST(RunKey, ConstantTimeEqualComparesEveryByteAndTheLength) {
  const std::string_view key = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string_view given;
    bool equal;
  };
  // The row with the explicit length 33 keeps its final NUL in the view, so a comparison that
  // stopped at a NUL would wrongly accept it. Upper case differs too: keys are compared as bytes,
  // not as hex numbers.
  const Case cases[] = {
      {"0123456789abcdef0123456789abcdef", true},
      {"1123456789abcdef0123456789abcdef", false},  // first byte
      {"0123456789abcdef0123456789abcdee", false},  // last byte
      {"0123456789ABCDEF0123456789ABCDEF", false},
      {"0123456789abcdef0123456789abcde", false},    // prefix
      {"0123456789abcdef0123456789abcdef0", false},  // longer
      {std::string_view("0123456789abcdef0123456789abcdef\0", 33), false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(constant_time_equal(c.given, key), c.equal) << c.given;
  }
  EXPECT_TRUE(constant_time_equal("", ""));
}

}  // namespace
