#include "shell/policy/requester.h"

#include <gtest/gtest.h>

namespace shell::policy {
namespace {

// The application's rule in miniature: two host names.
bool home_hosts(const url::Url& url) {
  const auto host = url.serialized_host();
  return host && (*host == "velmor.test" || *host == "www.velmor.test");
}

struct RequesterCase {
  const char* address;
  Requester expected;
};

class RequesterTable : public ::testing::TestWithParam<RequesterCase> {};

TEST_P(RequesterTable, ClassifiesTheDocument) {
  EXPECT_EQ(classify_requester(GetParam().address, home_hosts), GetParam().expected) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RequesterTable,
    ::testing::Values(RequesterCase{"https://velmor.test/", Requester::kHome},
                      RequesterCase{"https://www.velmor.test/files?x=1", Requester::kHome},
                      RequesterCase{"https://velmor.test:8443/a", Requester::kHome},
                      RequesterCase{"blob:https://velmor.test/6c1a-4f", Requester::kHome},
                      RequesterCase{"http://velmor.test/", Requester::kOther},
                      RequesterCase{"https://foreign.test/", Requester::kOther},
                      RequesterCase{"https://velmor.test.foreign.test/", Requester::kOther},
                      RequesterCase{"https://sub.velmor.test/", Requester::kOther},
                      RequesterCase{"blob:https://foreign.test/6c1a-4f", Requester::kOther},
                      RequesterCase{"blob:null/6c1a-4f", Requester::kOther},
                      RequesterCase{"data:text/html,<p>velmor.test</p>", Requester::kOther},
                      RequesterCase{"about:blank", Requester::kOther},
                      RequesterCase{"shell://localhost/sent-away", Requester::kOther},
                      RequesterCase{"", Requester::kOther},
                      RequesterCase{"velmor.test", Requester::kOther}));

TEST(Requester, WithoutAHomeRuleNothingIsHome) {
  EXPECT_EQ(classify_requester("https://velmor.test/", HomeRule{}), Requester::kOther);
}

}  // namespace
}  // namespace shell::policy
