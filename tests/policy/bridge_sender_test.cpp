// Which page sent a bridge message, when an engine can only name the
// pages that share a channel.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/policy/bridge_sender.h"

namespace shell::policy {
namespace {

struct SenderCase {
  std::vector<std::string_view> addresses;
  std::optional<std::string> sender;
};

class BridgeSenderTable : public ::testing::TestWithParam<SenderCase> {};

TEST_P(BridgeSenderTable, Decides) {
  EXPECT_EQ(bridge_sender(GetParam().addresses), GetParam().sender);
}

INSTANTIATE_TEST_SUITE_P(
    All, BridgeSenderTable,
    ::testing::Values(SenderCase{{}, std::nullopt},
                      SenderCase{{"https://velmor.test/a"}, "https://velmor.test/a"},
                      SenderCase{{"https://velmor.test/a", "https://velmor.test/a"}, "https://velmor.test/a"},
                      // Same site, other page: still two senders.
                      SenderCase{{"https://velmor.test/a", "https://velmor.test/b"}, std::nullopt},
                      SenderCase{{"https://velmor.test/a", "https://velmor.test/a", "https://www.velmor.test/a"},
                                 std::nullopt},
                      SenderCase{{"", "https://velmor.test/a"}, std::nullopt}));

}  // namespace
}  // namespace shell::policy
