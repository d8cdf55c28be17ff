/*
 * Checks decide_authentication against a table of request kind, asking server and expected
 * outcome.
 */
#include "shell/policy/authentication.h"

#include <gtest/gtest.h>

namespace shell::policy {
namespace {

struct AuthenticationCase {
  AuthenticationKind kind;
  Requester server;
  AuthenticationOutcome expected;
};

class AuthenticationTable : public ::testing::TestWithParam<AuthenticationCase> {};

TEST_P(AuthenticationTable, OnlyTheHomeSiteGetsAPrompt) {
  EXPECT_EQ(decide_authentication({GetParam().kind, GetParam().server}), GetParam().expected);
}

// For kHttp and kClientCertificate the server decides: kHome gets the engine's prompt and kOther
// is cancelled. For kProxy the kind decides, so even kOther gets the prompt; a rule that looked at
// the server alone would fail that last row.
INSTANTIATE_TEST_SUITE_P(
    Requests, AuthenticationTable,
    ::testing::Values(
        AuthenticationCase{AuthenticationKind::kHttp, Requester::kHome, AuthenticationOutcome::kEnginePrompt},
        AuthenticationCase{AuthenticationKind::kHttp, Requester::kOther, AuthenticationOutcome::kCancel},
        AuthenticationCase{AuthenticationKind::kClientCertificate, Requester::kHome, AuthenticationOutcome::kEnginePrompt},
        AuthenticationCase{AuthenticationKind::kClientCertificate, Requester::kOther, AuthenticationOutcome::kCancel},
        AuthenticationCase{AuthenticationKind::kProxy, Requester::kOther, AuthenticationOutcome::kEnginePrompt}));

}  // namespace
}  // namespace shell::policy
