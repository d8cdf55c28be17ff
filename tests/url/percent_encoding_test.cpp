// percent-encoding.json: the UTF-8 column, through a special URL's query
// (special-query percent-encode set) and fragment (fragment set), as
// web-platform-tests does. We only encode as UTF-8, so other columns do not
// apply.

#include <gtest/gtest.h>

#include "conformance.h"
#include "shell/url/url.h"

namespace url_tests {
namespace {

using shell::url::Url;

TEST(PercentEncodingData, Utf8QueryAndFragment) {
  const nlohmann::json data = load_data("percent-encoding.json");
  int cases = 0;
  for (const nlohmann::json& entry : data) {
    if (!entry.is_object() || !entry["output"].contains("utf-8")) continue;
    const std::string input = entry["input"].get<std::string>();
    const std::string want = entry["output"]["utf-8"].get<std::string>();
    const auto url = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    ++cases;
    ASSERT_TRUE(url) << escape(input);
    EXPECT_EQ(url->search(), "?" + want) << escape(input);
    EXPECT_EQ(url->hash(), "#" + want) << escape(input);
  }
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace url_tests
