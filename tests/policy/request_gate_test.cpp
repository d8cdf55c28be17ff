/*
 * Runs decide_request over two tables of requests about to be sent, with home.test as the home
 * site. A row gives the request's address, its fetch destination if there is one, the page's
 * address and whether it continues a top-level redirect chain. One test body compares the outcome
 * and the main-frame flag. The rows pin down what marks a request as top-level: the chain flag,
 * the destination "document", or an address equal to the page's.
 */
#include "shell/policy/request_gate.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string_view>

namespace shell::policy {
namespace {

// The home site is home.test (and www.home.test).
const Site kHome("home.test");

// The asking page in most rows of the first table. It differs from the requested addresses, so
// those rows never count as top-level through an equal address.
constexpr std::string_view kHomePage = "https://home.test/page";
constexpr GateDecision kSend{GateOutcome::kSend, false};
// A plain refusal, without the navigation outcome. The rows expect it for an internal page asked
// for from outside and for an address that does not parse.
constexpr GateDecision kRefuse{GateOutcome::kRefuse, false};
// Shares its outcome with kRefuseFrame and differs only in the second member, is_main_frame. A
// test of the outcome alone could not tell a stopped window from a stopped frame.
constexpr GateDecision kRefuseTop{GateOutcome::kRefuseNavigation, true};
constexpr GateDecision kRefuseFrame{GateOutcome::kRefuseNavigation, false};

// The text members are views and pointers into string literals, which live as long as the program,
// so the stored parameters never dangle.
struct GateCase {
  const char* why;
  std::string_view url;
  // Empty means the engine named no destination. That is not the text "empty", which is a real
  // fetch destination, the one a script's fetch() carries.
  std::optional<std::string_view> destination;
  std::string_view page_url;
  GateDecision expected;
  bool continues_top_level = false;
};

// googletest prints a parameter through this operator. It is found by argument-dependent lookup,
// so it has to stay in the namespace of GateCase.
std::ostream& operator<<(std::ostream& out, const GateCase& c) { return out << c.why; }

class RequestGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(RequestGate, DecidesBeforeSending) {
  const GateCase& c = GetParam();
  // The braces fill the request by position. The two fields are then compared separately, so a
  // failure shows which half of the decision is off.
  const GateDecision decision = decide_request({c.url, c.destination, c.page_url, c.continues_top_level}, kHome);
  EXPECT_EQ(decision.outcome, c.expected.outcome) << c.why;
  EXPECT_EQ(decision.is_main_frame, c.expected.is_main_frame) << c.why;
}

// During a top-level load the page's address is the one being loaded (the
// first of a redirect chain); a redirect's target is a new request.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestGate,
    ::testing::Values(
        GateCase{"top-level home document", "https://home.test/next", "document", "https://home.test/next", kSend},
        GateCase{"top-level foreign document", "https://foreign.test/x", "document", "https://foreign.test/x",
                 kRefuseTop},
        GateCase{"home redirecting to a foreign host", "https://foreign.test/landing", "document",
                 "https://home.test/redirect", kRefuseTop},
        GateCase{"a lookalike host", "https://home.test.foreign.test/", "document", kHomePage, kRefuseTop},
        GateCase{"a sub-domain of home", "https://sub.home.test/", "document", kHomePage, kRefuseTop},
        GateCase{"plain http to a foreign host", "http://foreign.test/", "document", kHomePage, kRefuseTop},
        GateCase{"a top-level data: document", "data:text/html,hi", std::nullopt, "data:text/html,hi", kRefuseTop},
        GateCase{"a data: image of a home page", "data:image/png,x", std::nullopt, kHomePage, kSend},
        GateCase{"a foreign frame in a home page", "https://foreign.test/frame", "iframe", kHomePage, kSend},
        GateCase{"a foreign script in a home page", "https://cdn.test/app.js", "script", kHomePage, kSend},
        GateCase{"a foreign fetch from a home page", "https://api.test/v1", "empty", kHomePage, kSend},
        GateCase{"a destination the engine did not set on a foreign request", "https://foreign.test/",
                 std::nullopt, kHomePage, kSend},
        GateCase{"a top-level request the engine set no destination on", "https://foreign.test/", std::nullopt,
                 "https://foreign.test/", kRefuseTop},
        GateCase{"a top-level mailto: navigation", "mailto:a@home.test", std::nullopt, "mailto:a@home.test",
                 kRefuseTop},
        GateCase{"a frame's tel: navigation", "tel:+123", std::nullopt, kHomePage, kRefuseFrame},
        GateCase{"a file: address from a home page", "file:///etc/passwd", std::nullopt, kHomePage,
                 kRefuseFrame},
        GateCase{"a page asking for an internal page", "shell://localhost/sent-away", std::nullopt, kHomePage,
                 kRefuse},
        GateCase{"a frame asking for an internal page", "shell://localhost/sent-away", "iframe", kHomePage,
                 kRefuse},
        GateCase{"a redirect to an internal page", "shell://localhost/sent-away", std::nullopt,
                 "https://home.test/redirect", kRefuse},
        GateCase{"the shell's own internal page loading", "shell://localhost/sent-away", std::nullopt,
                 "shell://localhost/sent-away", kSend},
        GateCase{"an internal page's own resource", "shell://localhost/style.css", std::nullopt,
                 "shell://localhost/sent-away", kSend},
        GateCase{"about:blank in a frame", "about:blank", std::nullopt, kHomePage, kSend},
        GateCase{"an address that does not parse", "https://exa mple.test/", "document", kHomePage, kRefuse}));

// Redirect hops of a top-level chain: a plain-http hop has no fetch
// destination and an address that is not the page's; the chain says what
// it is.
INSTANTIATE_TEST_SUITE_P(
    TopLevelChain, RequestGate,
    ::testing::Values(
        GateCase{"a home redirect to plain-http foreign", "http://foreign.test/landing?token=1", std::nullopt,
                 "https://home.test/redirect", kRefuseTop, true},
        GateCase{"a home redirect to plain-http foreign, destination named", "http://foreign.test/landing",
                 "empty", "https://home.test/redirect", kRefuseTop, true},
        GateCase{"a home redirect to another home address over http", "http://home.test/next", std::nullopt,
                 "https://home.test/redirect", kSend, true},
        GateCase{"a home redirect to https foreign", "https://foreign.test/landing", std::nullopt,
                 "https://home.test/redirect", kRefuseTop, true},
        GateCase{"a home redirect to mailto:", "mailto:a@foreign.test", std::nullopt, "https://home.test/redirect",
                 kRefuseTop, true},
        GateCase{"a subresource's redirect to plain-http foreign", "http://cdn.test/img.png", std::nullopt,
                 kHomePage, kSend, false}));

}  // namespace
}  // namespace shell::policy
