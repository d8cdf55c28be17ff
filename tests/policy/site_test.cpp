// The home site's three questions, each address against all three, and the
// scheme helpers every decision shares.

#include "shell/policy/site.h"

#include <gtest/gtest.h>

namespace shell::policy {
namespace {

// Given one host and no let-through host, so it also serves as the strict counterpart in the
// let-through test below.
const Site kSite("velmor.test");

// The three answers are independent, and none can be worked out from the others. The home site's
// blob: address is a home document that may neither load at the top nor leave; its ftp: address
// may load at the top only; a foreign https page may only leave.
struct SiteCase {
  const char* address;
  bool home_document;
  // The host must match as a whole: sub.velmor.test and velmor.test. with its final dot both fail.
  bool top_level;
  // Follows the scheme, not the host: http, https, mailto and tel addresses may leave, the home
  // site's own included.
  bool leaves_app;
};

// googletest finds this by argument-dependent lookup. The quotes keep the empty address visible in
// a failure message.
void PrintTo(const SiteCase& c, std::ostream* os) { *os << '"' << c.address << '"'; }

class SiteTable : public ::testing::TestWithParam<SiteCase> {};

TEST_P(SiteTable, AnswersEachQuestion) {
  const SiteCase& c = GetParam();
  EXPECT_EQ(kSite.is_home_document(c.address), c.home_document);
  EXPECT_EQ(kSite.requester(c.address), c.home_document ? Requester::kHome : Requester::kOther);
  const auto url = url::Url::parse(c.address);
  // An address that does not parse counts as a no here and in the next check; the test for url
  // also guards the dereference.
  EXPECT_EQ(url && kSite.may_load_at_top_level(*url), c.top_level);
  EXPECT_EQ(url && Site::may_leave_app(*url), c.leaves_app);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, SiteTable,
    ::testing::Values(
        // address                                  home doc  top level  leaves
        SiteCase{"https://velmor.test/", true, true, true},
        SiteCase{"https://www.velmor.test/files?x=1", true, true, true},
        SiteCase{"https://VELMOR.test:8443/a", true, true, true},
        SiteCase{"https://user@velmor.test/#f", true, true, true},
        // Plain http stays in the window but grants nothing.
        SiteCase{"http://velmor.test/", false, true, true},
        // Any scheme with a home host stays (the host rule is exact text).
        SiteCase{"ftp://velmor.test/file", false, true, false},
        SiteCase{"blob:https://velmor.test/6c1a-4f", true, false, false},
        SiteCase{"blob:https://foreign.test/6c1a-4f", false, false, false},
        SiteCase{"blob:null/6c1a-4f", false, false, false},
        SiteCase{"https://foreign.test/", false, false, true},
        SiteCase{"https://velmor.test.foreign.test/", false, false, true},
        SiteCase{"https://sub.velmor.test/", false, false, true},
        SiteCase{"https://velmor.test./", false, false, true},
        SiteCase{"https://127.0.0.1/", false, false, true},
        SiteCase{"mailto:someone@velmor.test", false, false, true},
        SiteCase{"tel:+15550100", false, false, true},
        SiteCase{"file:///etc/passwd", false, false, false},
        SiteCase{"javascript:alert(1)", false, false, false},
        SiteCase{"data:text/html,<p>velmor.test</p>", false, false, false},
        SiteCase{"about:blank", false, false, false},
        // The shell's own pages stay, and are no one's document.
        SiteCase{"shell://localhost/sent-away", false, true, false},
        SiteCase{"", false, false, false},
        SiteCase{"velmor.test", false, false, false}));

// The start address ends in a slash and the root address does not, so the two are not
// interchangeable where text is compared.
TEST(Site, DerivesItsAddressesFromTheHost) {
  EXPECT_EQ(kSite.host(), "velmor.test");
  EXPECT_EQ(kSite.www_host(), "www.velmor.test");
  EXPECT_EQ(kSite.start_address(), "https://velmor.test/");
  EXPECT_EQ(kSite.root_address(), "https://velmor.test");
}

// With no host set, no web address may match by accident. Internal pages are still let in, as they
// do not depend on the site.
TEST(Site, ADefaultSiteHasNoHomeButTheShellsPages) {
  const Site nobody;
  EXPECT_FALSE(nobody.is_home_document("https://velmor.test/"));
  EXPECT_FALSE(nobody.may_load_at_top_level(*url::Url::parse("https://velmor.test/")));
  EXPECT_TRUE(nobody.may_load_at_top_level(*url::Url::parse("shell://localhost/stopped")));
}

TEST(Site, ALetThroughHostLoadsAtTheTopButIsNoHomeDocument) {
  // The second argument names one more host for the top level. The same address is refused by
  // kSite at the end, which shows that this argument alone opens it.
  const Site leaky("velmor.test", "sub.velmor.test");
  const auto url = url::Url::parse("https://sub.velmor.test/x");
  ASSERT_TRUE(url);
  EXPECT_TRUE(leaky.may_load_at_top_level(*url));
  EXPECT_FALSE(leaky.is_home_document(*url));
  EXPECT_FALSE(kSite.may_load_at_top_level(*url));
}

TEST(Schemes, TheEngineLoadsTheWebAndItsOwnDocumentsOnly) {
  // Only the scheme counts, in either letter case, and nothing need follow the colon. javascript:
  // is accepted here although SiteTable refuses it at the top level: this asks what the engine
  // handles, not what a window may show.
  for (const char* loaded : {"http:", "HTTPS://x/", "about:blank", "data:,", "blob:https://x/1", "javascript:x"}) {
    EXPECT_TRUE(engine_loads_address(loaded)) << loaded;
  }
  // httpx shows that the scheme is compared whole and not as a prefix. ":x" has an empty scheme
  // and "ht" has no colon at all.
  for (const char* other : {"mailto:a@b.c", "tel:1", "file:///", "shell://localhost/", "httpx://x/", "", ":x", "ht"}) {
    EXPECT_FALSE(engine_loads_address(other)) << other;
  }
}

// Recognition goes by the complete scheme, in either letter case: shellx is a different one, and
// shell as a host name does not count.
TEST(InternalAddresses, AreBuiltAndRecognisedInOnePlace) {
  EXPECT_EQ(internal_address("/sent-away"), "shell://localhost/sent-away");
  EXPECT_TRUE(is_internal_address(internal_address("/stopped")));
  EXPECT_TRUE(is_internal_address("SHELL://localhost/x"));
  EXPECT_FALSE(is_internal_address("shellx://localhost/"));
  EXPECT_FALSE(is_internal_address("https://shell/"));
}

}  // namespace
}  // namespace shell::policy
