// A cancelled top-level navigation's request answered locally: the record
// of cancels on its own, and a window's view against the stand-in engine,
// whose WebResourceRequested the tests raise as the engine would before
// sending a request.
#include <windows.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_engine.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/refused_navigations.h"

namespace velmor::wine_test {
namespace {

using shell::webview2::RefusedNavigations;
using namespace std::chrono_literals;

// ---- the record of cancels ---------------------------------------------------------

TEST(RefusedNavigations, EachCancelAnswersOneRequestForExactlyItsAddress) {
  // The same time goes into every call below, so age plays no part and only the address and the
  // number of cancels decide.
  RefusedNavigations refused;
  const auto now = RefusedNavigations::Clock::now();
  refused.cancelled("https://foreign.test/a", now);
  refused.cancelled("https://foreign.test/a", now);
  // The match is exact: an added question mark, a shorter path and another letter case in the host
  // all miss. A miss must leave the record untouched, because both cancels are still there for the
  // two takes that follow.
  EXPECT_FALSE(refused.take("https://foreign.test/a?", now));
  EXPECT_FALSE(refused.take("https://foreign.test/", now));
  EXPECT_FALSE(refused.take("https://FOREIGN.test/a", now));
  EXPECT_TRUE(refused.take("https://foreign.test/a", now));
  EXPECT_TRUE(refused.take("https://foreign.test/a", now));
  EXPECT_FALSE(refused.take("https://foreign.test/a", now)) << "two cancels answered three requests";
}

TEST(RefusedNavigations, ACancelIsForgottenAfterItsLifetime) {
  RefusedNavigations refused;
  const auto start = RefusedNavigations::Clock::now();
  // The two entries are recorded one second apart. At deadline + 1ms the first is 1 ms past its
  // lifetime, while the second still has 999 ms left, so expiry has to be judged per entry.
  refused.cancelled("https://foreign.test/late", start);
  refused.cancelled("https://foreign.test/in-time", start + 1s);
  const auto deadline = start + RefusedNavigations::kLifetime;
  EXPECT_FALSE(refused.take("https://foreign.test/late", deadline + 1ms));
  EXPECT_TRUE(refused.take("https://foreign.test/in-time", deadline + 1ms));
}

TEST(RefusedNavigations, KeepsOnlyTheLatestCancels) {
  RefusedNavigations refused;
  const auto now = RefusedNavigations::Clock::now();
  // The bound is inclusive, so kCapacity + 1 addresses are recorded, one more than fits. Only
  // address 0 has to make room; 1 and the newest must both survive.
  for (std::size_t i = 0; i <= RefusedNavigations::kCapacity; ++i) {
    refused.cancelled("https://foreign.test/" + std::to_string(i), now);
  }
  EXPECT_FALSE(refused.take("https://foreign.test/0", now)) << "the oldest is still kept";
  EXPECT_TRUE(refused.take("https://foreign.test/1", now));
  EXPECT_TRUE(refused.take("https://foreign.test/" + std::to_string(RefusedNavigations::kCapacity), now));
}

// ---- a window's view -----------------------------------------------------------------

// A window whose shell refuses every top-level navigation to foreign.test,
// with its view made by the stand-in environment.
class RequestFilterTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the tests can use the view
  // without checking for it again.
  void SetUp() override {
    settings_.title = "Velmor";
    shell::webview2::WindowHooks hooks;
    // Returning false refuses the navigation. The search ignores the scheme, and home addresses
    // pass because they lack this text.
    hooks.navigation_starting = [](std::string_view uri, bool) {
      return uri.find("://foreign.test") == std::string_view::npos;
    };
    window_.emplace(settings_, std::nullopt, std::move(hooks));
    ASSERT_TRUE(window_->create_window());
    window_->create_view(environment_);
    ASSERT_FALSE(window_->closed());
  }
  // Ends the window while the environment holding its view is still whole. window_ is also
  // declared last, so plain member destruction would keep the same order.
  void TearDown() override { window_.reset(); }

  FakeWebView& view() { return environment_.controller.webview; }

  shell::WindowSettings settings_;
  FakeEnvironment environment_;
  // Optional because the window can only be built in SetUp, after the settings and hooks are
  // filled in.
  std::optional<shell::webview2::BrowserWindow> window_;
};

TEST_F(RequestFilterTest, TheViewReportsEveryDocumentRequestAndNothingElse) {
  ASSERT_EQ(view().resource_filters.size(), 1u);
  // The pattern lets every address through; it is the context beside it that narrows the event to
  // documents.
  EXPECT_EQ(view().resource_filters[0].first, L"*");
  EXPECT_EQ(view().resource_filters[0].second, WebResourceContext::kDocument);
  EXPECT_EQ(view().web_resource_requested.size(), 1u);
}

// One optional navigation followed by one request. The expected answer is an HTTP status, 204 for
// a request the shell answers itself.
struct RequestCase {
  const char* name;
  std::vector<std::wstring> navigation;  // hops; empty: none
  std::wstring request;
  WebResourceContext context;
  const wchar_t* method;
  std::optional<int> local_answer;  // nullopt: the request goes out
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }

// Each case gets a fresh window through the fixture, so no cancel carries over from one case to
// the next.
class RequestFilterCases : public RequestFilterTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestFilterCases, OnlyACancelledNavigationsRequestIsAnsweredLocally) {
  const RequestCase& c = GetParam();
  // The navigation has to come first, since its cancel is what the request is later matched
  // against.
  if (!c.navigation.empty()) view().navigate_through(c.navigation);
  // A second handler of the event (another part of the shell) may have
  // asked for every kind of request.
  view().resource_filters.emplace_back(L"*", WebResourceContext::kAll);
  // With the wide filter in place an image request can raise the event too, so the shell's handler
  // has to check the context itself.
  EXPECT_EQ(view().send_request(c.request, c.context, c.method), c.local_answer);
}

constexpr auto kDocument = WebResourceContext::kDocument;

// In the redirect case the home hop is allowed and the foreign hop refused. The request is for the
// refused hop's address and gets 204, so the cancel must be recorded under that hop and not under
// the address the navigation began with.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestFilterCases,
    ::testing::Values(
        RequestCase{"foreign_link", {L"https://foreign.test/a"}, L"https://foreign.test/a", kDocument, L"GET", 204},
        RequestCase{"foreign_form_post", {L"https://foreign.test/form"}, L"https://foreign.test/form", kDocument,
                    L"POST", 204},
        RequestCase{"redirect_from_home_to_foreign",
                    {L"https://velmor.test/go", L"https://foreign.test/b"},
                    L"https://foreign.test/b",
                    kDocument,
                    L"GET",
                    204},
        RequestCase{"home_page", {L"https://velmor.test/"}, L"https://velmor.test/", kDocument, L"GET", std::nullopt},
        RequestCase{"third_party_frame", {}, L"https://foreign.test/frame", kDocument, L"GET", std::nullopt},
        RequestCase{"another_address_than_the_cancelled_one",
                    {L"https://foreign.test/a"},
                    L"https://foreign.test/a/other",
                    kDocument,
                    L"GET",
                    std::nullopt},
        RequestCase{"an_image_at_the_cancelled_address",
                    {L"https://foreign.test/a"},
                    L"https://foreign.test/a",
                    WebResourceContext::kImage,
                    L"GET",
                    std::nullopt}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(RequestFilterTest, AFrameLoadingTheAddressLaterIsNotAnswered) {
  view().navigate_through({L"https://foreign.test/a"});
  // This request takes the only cancel on record, which is why the identical request after it goes
  // out.
  EXPECT_EQ(view().send_request(L"https://foreign.test/a", WebResourceContext::kDocument), 204);
  // The cancel is used up: a third-party frame of the same address loads.
  EXPECT_EQ(view().send_request(L"https://foreign.test/a", WebResourceContext::kDocument), std::nullopt);
}

}  // namespace
}  // namespace velmor::wine_test
