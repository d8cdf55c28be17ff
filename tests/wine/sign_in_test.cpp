// Sign-in against the stand-in WebView2 (sign_in.cpp): certificate errors,
// basic authentication, client certificates.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace velmor::wine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every certificate error is cancelled. Only the page's own (the address
// its top-level navigation asked for) brings the shell's certificate page,
// and its failed navigation does not also bring "can't reach the site";
// a sub-resource's (an image, a script, a frame's document) is dropped
// without a word.
TEST_F(EngineTest, OnlyThePagesOwnCertificateErrorIsReported) {
  open_window();
  FakeCertificateErrorArgs page(L"");
  load_with_bad_certificate(webview(), L"https://velmor.test/", page);
  EXPECT_EQ(page.action, ServerCertificateErrorAction::kCancel);
  FakeCertificateErrorArgs image(L"https://foreign.test/pixel.png");
  ASSERT_HRESULT_SUCCEEDED(webview().certificate_error->Invoke(&webview(), &image));
  EXPECT_EQ(image.action, ServerCertificateErrorAction::kCancel);
  EXPECT_THAT(events_.certificate_failures, ElementsAre("https://velmor.test/"));
  EXPECT_THAT(events_.load_failures, IsEmpty());
}

TEST_F(EngineTest, BasicAuthenticationIsCancelledForOtherHosts) {
  open_window();
  FakeBasicAuthenticationArgs home(L"https://www.velmor.test/private");
  FakeBasicAuthenticationArgs exact(L"https://velmor.test/private");
  FakeBasicAuthenticationArgs foreign(L"https://foreign.test/private");
  FakeBasicAuthenticationArgs plain(L"http://velmor.test/private");
  for (auto* args : {&home, &exact, &foreign, &plain}) {
    ASSERT_HRESULT_SUCCEEDED(webview().basic_authentication->Invoke(&webview(), args));
  }
  // The site's two hosts over https may ask; anything else is cancelled.
  EXPECT_FALSE(home.cancel);
  EXPECT_FALSE(exact.cancel);
  EXPECT_TRUE(foreign.cancel);
  EXPECT_TRUE(plain.cancel);
}

struct ClientCertificateCase {
  const wchar_t* host;
  int port;
  bool is_proxy;
  bool cancelled;
  const char* server;  // as the core was asked about it
};

class ClientCertificateTable : public EngineTest, public ::testing::WithParamInterface<ClientCertificateCase> {};

TEST_P(ClientCertificateTable, OnlyTheHomeSiteOrTheUsersProxyMayAskForACertificate) {
  open_window();
  const auto& c = GetParam();
  FakeClientCertificateArgs args(c.host, c.port, c.is_proxy);
  ASSERT_HRESULT_SUCCEEDED(webview().client_certificate->Invoke(&webview(), &args));
  EXPECT_EQ(args.cancel, c.cancelled ? TRUE : FALSE);
  if (c.server != nullptr) {
    EXPECT_THAT(events_.requests, ElementsAre(std::string("authentication ") + c.server));
  } else {
    EXPECT_THAT(events_.requests, IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ClientCertificateTable,
    ::testing::Values(
        // The home site: WebView2's own certificate picker.
        ClientCertificateCase{L"velmor.test", 443, false, false, "https://velmor.test/"},
        ClientCertificateCase{L"foreign.test", 443, false, true, "https://foreign.test/"},
        ClientCertificateCase{L"foreign.test", 8443, false, true, "https://foreign.test:8443/"},
        // The user's own proxy asks as itself.
        ClientCertificateCase{L"proxy.corp.test", 3128, true, false, "https://proxy.corp.test:3128/"},
        // Nobody named: nothing goes out, nobody is asked.
        ClientCertificateCase{L"", 443, false, true, nullptr}));

}  // namespace
}  // namespace velmor::wine_test
