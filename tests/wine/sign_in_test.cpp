// Sign-in against the stand-in WebView2 (sign_in.cpp): certificate errors,
// basic authentication, client certificates.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "shell/webview2/proxy.h"
#include "shell/webview2/sign_in.h"

namespace velmor::wine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using shell::webview2::ProxyCredentials;
using shell::webview2::set_proxy_sign_in_prompt;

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

// The proxy's challenge. BasicAuthenticationRequested's reference: the
// event is raised "when WebView encounters a Basic HTTP Authentication
// request ... or a Basic HTTP proxy authentication request", and its Uri
// is "the URI that led to the authentication challenge" — for a proxy,
// the proxy's. No IsProxy: a challenge from exactly the browser's proxy
// (here --proxy-server in WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS) is
// answered by the user in the shell's prompt, which names that proxy; any
// other server is judged as before.
struct ProxyChallengeCase {
  const char* name;
  const wchar_t* uri;
  std::optional<ProxyCredentials> answer;  // what the user enters; nullopt: declines
  bool prompted;
  bool cancelled;
};

void PrintTo(const ProxyChallengeCase& c, std::ostream* out) { *out << c.name; }

class ProxyChallengeTable : public EngineTest, public ::testing::WithParamInterface<ProxyChallengeCase> {
 protected:
  ~ProxyChallengeTable() override {
    set_proxy_sign_in_prompt(nullptr);
    SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", nullptr);
  }
};

TEST_P(ProxyChallengeTable, OnlyTheBrowsersProxyIsAnsweredAndOnlyByTheUser) {
  const ProxyChallengeCase& c = GetParam();
  ASSERT_TRUE(SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
                                      L"--lang=en --proxy-server=\"http://Proxy.Corp.Test:3128\""));
  std::vector<std::wstring> prompts;
  set_proxy_sign_in_prompt([&](HWND owner, const std::wstring& proxy) {
    EXPECT_EQ(owner, hwnd());
    prompts.push_back(proxy);
    return c.answer;
  });
  open_window();
  FakeBasicAuthenticationArgs args(c.uri);
  ASSERT_HRESULT_SUCCEEDED(webview().basic_authentication->Invoke(&webview(), &args));
  // Never from inside the engine's event.
  EXPECT_TRUE(prompts.empty());
  pump_messages();

  EXPECT_EQ(prompts, c.prompted ? std::vector<std::wstring>{L"proxy.corp.test:3128"} : std::vector<std::wstring>{});
  EXPECT_EQ(args.cancel, c.cancelled ? TRUE : FALSE);
  EXPECT_EQ(args.deferral.completed, args.deferrals) << "the challenge was left waiting";
  const bool signed_in = c.prompted && c.answer.has_value();
  EXPECT_EQ(args.response.user_name, signed_in ? c.answer->user_name : L"");
  EXPECT_EQ(args.response.password, signed_in ? c.answer->password : L"");
}

INSTANTIATE_TEST_SUITE_P(
    Challenges, ProxyChallengeTable,
    ::testing::Values(
        ProxyChallengeCase{"TheProxySignedIn", L"http://proxy.corp.test:3128/", ProxyCredentials{L"ann", L"s3cret"},
                           true, false},
        ProxyChallengeCase{"TheProxyDeclined", L"http://proxy.corp.test:3128/", std::nullopt, true, true},
        ProxyChallengeCase{"TheProxyWithoutAPath", L"proxy.corp.test:3128", ProxyCredentials{L"ann", L"pw"}, true,
                           false},
        // The proxy's host on another port is another server: refused.
        ProxyChallengeCase{"SameHostAnotherPort", L"http://proxy.corp.test:8080/", ProxyCredentials{L"a", L"b"}, false,
                           true},
        ProxyChallengeCase{"AFramesForeignServer", L"https://foreign.test/private", ProxyCredentials{L"a", L"b"}, false,
                           true},
        // The home site: the engine's own prompt, as before.
        ProxyChallengeCase{"TheHomeSite", L"https://velmor.test/private", ProxyCredentials{L"a", L"b"}, false, false}),
    [](const ::testing::TestParamInfo<ProxyChallengeCase>& param_info) { return std::string(param_info.param.name); });

TEST(ProxyList, TheBrowsersFormsAndWinInetsAndTheChallengesAddress) {
  using shell::webview2::ProxyServer;
  const std::pair<const wchar_t*, std::vector<ProxyServer>> lists[] = {
      {L"proxy.test:3128", {{L"proxy.test", 3128}}},
      {L"http://Proxy.Test:8080", {{L"proxy.test", 8080}}},
      {L"https://secure.test", {{L"secure.test", 443}}},
      {L"proxy.test", {{L"proxy.test", 80}}},
      {L"http=a.test:80;https=b.test:443", {{L"a.test", 80}, {L"b.test", 443}}},
      {L"socks5://s.test:1080 direct://", {{L"s.test", 1080}}},
      {L"[::1]:3128;a.test:80;a.test:80", {{L"::1", 3128}, {L"a.test", 80}}},
      {L"bad.test:port;:80;", {}},
  };
  for (const auto& [list, expected] : lists) {
    const auto parsed = shell::webview2::parse_proxy_list(list);
    ASSERT_EQ(parsed.size(), expected.size()) << shell::win::to_utf8(list);
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      EXPECT_EQ(parsed[i].host, expected[i].host) << shell::win::to_utf8(list);
      EXPECT_EQ(parsed[i].port, expected[i].port) << shell::win::to_utf8(list);
    }
  }
  const std::pair<const wchar_t*, std::optional<std::wstring>> arguments[] = {
      {L"--proxy-server=p.test:1", L"p.test:1"},
      {L"--lang=de --proxy-server=\"http=a:1;https=b:2\" --x", L"http=a:1;https=b:2"},
      {L"--proxy-server=a:1 --proxy-server=b:2", L"b:2"},
      {L"--not-proxy-server=a:1", std::nullopt},
      {L"", std::nullopt},
  };
  for (const auto& [line, expected] : arguments) {
    EXPECT_EQ(shell::webview2::proxy_server_argument(line), expected) << shell::win::to_utf8(line);
  }
  const std::vector<ProxyServer> proxies{{L"proxy.test", 3128}, {L"web.test", 80}};
  const std::pair<const wchar_t*, bool> challenges[] = {
      {L"http://proxy.test:3128/", true}, {L"http://PROXY.test:3128", true}, {L"proxy.test:3128", true},
      {L"http://web.test/", true},        {L"https://web.test/", false},      {L"http://proxy.test/", false},
      {L"http://user@proxy.test:3128/", true}, {L"http://other.test:3128/", false}, {L"", false},
  };
  for (const auto& [uri, matches] : challenges) {
    EXPECT_EQ(shell::webview2::asking_proxy(uri, proxies).has_value(), matches) << shell::win::to_utf8(uri);
  }
  // --no-proxy-server: the browser uses none, so no challenge is a proxy's.
  EXPECT_TRUE(shell::webview2::proxies_in_use(std::wstring(L"--no-proxy-server")).empty());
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
