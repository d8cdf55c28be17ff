// What the navigation guard and the bridge rely on: serialized hosts (which
// the guard compares byte for byte), null versus empty hosts, and origins.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "conformance.h"
#include "shell/url/url.h"

namespace url_tests {
namespace {

using shell::url::domain_to_ascii;
using shell::url::Origin;
using shell::url::parse_host;
using shell::url::Url;

struct HostCase {
  const char* input;
  std::optional<std::string> host;  // nullopt: a null host
};

TEST(SerializedHost, MatchesTheStandardsSerialization) {
  const HostCase cases[] = {
      // Special hosts are domains: lower-cased; non-special ones are opaque.
      {"HTTPS://VELMOR.IO/Path", "velmor.io"},
      {"https://VeLmOr.Io:8443/", "velmor.io"},
      {"foo://VELMOR.IO/", "VELMOR.IO"},
      {"foo://ex%41mple/", "ex%41mple"},
      // A trailing dot stays: "velmor.io." is not "velmor.io" to a byte compare.
      {"https://velmor.io./", "velmor.io."},
      // Percent-encoded ASCII in a domain is decoded.
      {"https://velm%6Fr.io/", "velmor.io"},
      // IPv4 in all its forms serializes as dotted decimal.
      {"http://0x7f.1/", "127.0.0.1"},
      {"http://127.1/", "127.0.0.1"},
      {"http://2130706433/", "127.0.0.1"},
      {"http://0177.0.0.01/", "127.0.0.1"},
      {"http://0x7F.0X0.0.1./", "127.0.0.1"},
      {"http://0x/", "0.0.0.0"},
      {"http://4294967295/", "255.255.255.255"},
      {"http://1.2.0x100/", "1.2.1.0"},
      // Not the last label: a domain, not an address.
      {"http://1.2.example/", "1.2.example"},
      // IPv6: lower-case hex, longest zero run compressed (first on a tie).
      {"http://[0:0:0:0:0:0:0:1]/", "[::1]"},
      {"http://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]"},
      {"http://[1:0:0:1:0:0:1:1]/", "[1::1:0:0:1:1]"},
      {"http://[1:2:3:4:5:6:0:8]/", "[1:2:3:4:5:6:0:8]"},
      {"http://[ABCD::]/", "[abcd::]"},
      {"http://[::ffff:192.168.0.1]/", "[::ffff:c0a8:1]"},
      {"foo://[::1]/", "[::1]"},
      // Null host versus empty host.
      {"about:blank", std::nullopt},
      {"data:text/plain,hi", std::nullopt},
      {"mailto:someone@velmor.io", std::nullopt},
      {"foo:/path", std::nullopt},
      {"foo:///path", ""},
      {"file:///etc/hosts", ""},
      {"file://localhost/etc/hosts", ""},
      {"file://server/share", "server"},
  };
  for (const HostCase& c : cases) {
    const auto url = Url::parse(c.input);
    ASSERT_TRUE(url) << c.input;
    const auto host = url->serialized_host();
    EXPECT_EQ(host ? std::optional<std::string>(*host) : std::nullopt, c.host) << c.input;
  }
}

TEST(Parse, RejectsBadHostsAndPorts) {
  const char* const failures[] = {
      "https://",
      "https://user@/",
      "https://exa mple.com/",
      "https://exa%20mple.com/",
      "https://a<b/",
      "https://a%25b/",
      "https://velmor.io:65536/",
      "https://velmor.io:8o/",
      "http://1.2.3.4.5/",
      "http://256.0.0.1/",
      "http://0x100000000/",
      "http://foo.09/",
      "http://[::1/",
      "http://[1:2:3:4:5:6:7:8:9]/",
      "http://[::1::]/",
      "http://[::256.0.0.1]/",
      "http://[::1.2.3]/",
      "foo://a b/",
      "foo://[zz]/",
      "no-scheme-and-no-base",
      "",
  };
  for (const char* input : failures) {
    EXPECT_FALSE(Url::parse(input)) << escape(input);
  }
}

struct RelativeCase {
  const char* input;
  const char* base;
  const char* href;
};

TEST(Parse, ResolvesAgainstABase) {
  const RelativeCase cases[] = {
      {"page.html", "https://velmor.io/a/b", "https://velmor.io/a/page.html"},
      {"../x?q#f", "https://velmor.io/a/b/c", "https://velmor.io/a/x?q#f"},
      {"/x", "https://u:p@velmor.io:8443/a?q#f", "https://u:p@velmor.io:8443/x"},
      {"//other.example/x", "https://velmor.io/a", "https://other.example/x"},
      {"?q2", "https://velmor.io/a?q#f", "https://velmor.io/a?q2"},
      {"#f2", "https://velmor.io/a?q#f", "https://velmor.io/a?q#f2"},
      {"", "https://velmor.io/a?q#f", "https://velmor.io/a?q"},
      {"https:x", "https://velmor.io/a/b", "https://velmor.io/a/x"},
      {"\\x\\y", "https://velmor.io/a", "https://velmor.io/x/y"},
      {"#frag", "data:text/plain,hi", "data:text/plain,hi#frag"},
      {"C|/x", "file:///D:/y", "file:///C:/x"},
      {"..", "file:///C:/a", "file:///C:/"},
  };
  for (const RelativeCase& c : cases) {
    const auto base = Url::parse(c.base);
    ASSERT_TRUE(base) << c.base;
    const auto url = Url::parse(c.input, &*base);
    ASSERT_TRUE(url) << c.input << " against " << c.base;
    EXPECT_EQ(url->href(), c.href) << c.input << " against " << c.base;
  }
  // An opaque-path base takes only a fragment.
  const auto data = Url::parse("data:text/plain,hi");
  ASSERT_TRUE(data);
  EXPECT_FALSE(Url::parse("x", &*data));
}

TEST(Parse, SerializesPathsTheStandardsWay) {
  const RelativeCase cases[] = {
      // The "/." prefix keeps a path starting with "//" from reading as a host.
      {"web+demo:/.//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
      {"web+demo:/..//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
      {"https://velmor.io/a/./b/../c/%2e%2E/d", nullptr, "https://velmor.io/a/d"},
      {"https://velmor.io/a b?c d#e f", nullptr, "https://velmor.io/a%20b?c%20d#e%20f"},
      {"https://velmor.io/?'", nullptr, "https://velmor.io/?%27"},
      {"foo://h/?'", nullptr, "foo://h/?'"},
      {"https://velmor.io/\xC3\xA9", nullptr, "https://velmor.io/%C3%A9"},
      // Bytes that are not UTF-8 are read as U+FFFD.
      {"https://velmor.io/\xFF", nullptr, "https://velmor.io/%EF%BF%BD"},
      {"  https://velmor.io/\t\na\r  ", nullptr, "https://velmor.io/a"},
      {"HTTPS://velmor.io:443/", nullptr, "https://velmor.io/"},
      {"https://:@velmor.io/", nullptr, "https://velmor.io/"},
      {"https://a@b@velmor.io/", nullptr, "https://a%40b@velmor.io/"},
  };
  for (const RelativeCase& c : cases) {
    const auto url = Url::parse(c.input);
    ASSERT_TRUE(url) << escape(c.input);
    EXPECT_EQ(url->href(), c.href) << escape(c.input);
    // Serializing and parsing again gives the same URL.
    const auto again = Url::parse(url->href());
    ASSERT_TRUE(again) << url->href();
    EXPECT_EQ(again->href(), url->href());
  }
}

TEST(Getters, SplitTheHref) {
  const auto url = Url::parse("https://user:pa%3Ass@velmor.io:8443/a/b?q=1#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->protocol(), "https:");
  EXPECT_EQ(url->username(), "user");
  EXPECT_EQ(url->password(), "pa%3Ass");
  EXPECT_EQ(url->host(), "velmor.io:8443");
  EXPECT_EQ(url->hostname(), "velmor.io");
  EXPECT_EQ(url->port(), "8443");
  EXPECT_EQ(url->port_number(), 8443);
  EXPECT_EQ(url->pathname(), "/a/b");
  EXPECT_EQ(url->search(), "?q=1");
  EXPECT_EQ(url->hash(), "#frag");
  EXPECT_TRUE(url->is_special());
  EXPECT_FALSE(url->has_opaque_path());

  // Empty query and fragment read as "", like absent ones, but stay in href.
  const auto empty = Url::parse("foo:opaque?#");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->href(), "foo:opaque?#");
  EXPECT_EQ(empty->search(), "");
  EXPECT_EQ(empty->hash(), "");
  EXPECT_EQ(empty->pathname(), "opaque");
  EXPECT_TRUE(empty->has_opaque_path());
  EXPECT_FALSE(empty->is_special());
  EXPECT_EQ(empty->host(), "");
  EXPECT_EQ(empty->port_number(), std::nullopt);
}

Origin origin_of(const char* input) {
  const auto url = Url::parse(input);
  EXPECT_TRUE(url) << input;
  return url ? url->origin() : Origin{};
}

TEST(Origin, TuplesForHttpAndFriends) {
  const Origin home = origin_of("https://velmor.io/start");
  EXPECT_FALSE(home.opaque);
  EXPECT_EQ(home.scheme, "https");
  EXPECT_EQ(home.host, "velmor.io");
  EXPECT_EQ(home.port, std::nullopt);  // the default port is null
  EXPECT_EQ(home.serialize(), "https://velmor.io");

  EXPECT_TRUE(home.same_origin(origin_of("https://velmor.io:443/other?x#y")));
  EXPECT_TRUE(home.same_origin(origin_of("HTTPS://user:pw@VELMOR.IO/")));
  EXPECT_FALSE(home.same_origin(origin_of("https://velmor.io:8443/")));
  EXPECT_FALSE(home.same_origin(origin_of("http://velmor.io/")));
  EXPECT_FALSE(home.same_origin(origin_of("https://www.velmor.io/")));
  EXPECT_FALSE(home.same_origin(origin_of("https://velmor.io./")));
  EXPECT_FALSE(home.same_origin(origin_of("wss://velmor.io/")));

  const Origin explicit_port = origin_of("https://velmor.io:8443/");
  EXPECT_EQ(explicit_port.port, 8443);
  EXPECT_EQ(explicit_port.serialize(), "https://velmor.io:8443");
  EXPECT_EQ(origin_of("http://[::1]:8080/").serialize(), "http://[::1]:8080");

  // A blob: URL around an http(s) URL has that URL's origin.
  EXPECT_TRUE(home.same_origin(origin_of("blob:https://velmor.io/7c8a-uuid")));
}

TEST(Origin, OpaqueForEverythingElse) {
  const char* const opaque[] = {
      "about:blank",
      "data:text/html,<p>hi</p>",
      "file:///C:/secret.txt",
      "file://server/share",
      "blob:d3958f5c-0777-0845-9dcf-2cb28783acaf",
      "blob:file:///x",
      "blob:ftp://velmor.io/x",
      "javascript:alert(1)",
      "web+velmor://velmor.io/",
  };
  for (const char* input : opaque) {
    const Origin origin = origin_of(input);
    EXPECT_TRUE(origin.opaque) << input;
    EXPECT_EQ(origin.serialize(), "null") << input;
    // Opaque origins are never the same origin, not even as themselves.
    EXPECT_FALSE(origin.same_origin(origin)) << input;
    EXPECT_FALSE(origin.same_origin(origin_of("https://velmor.io/"))) << input;
  }
}

TEST(HostParser, OnItsOwn) {
  EXPECT_EQ(parse_host("Velmor.IO", false), "velmor.io");
  EXPECT_EQ(parse_host("0x7f.1", false), "127.0.0.1");
  EXPECT_EQ(parse_host("[0:0::1]", false), "[::1]");
  EXPECT_EQ(parse_host("Ex%41mple", true), "Ex%41mple");
  EXPECT_EQ(parse_host("a\x01" "b", true), "a%01b");
  EXPECT_EQ(parse_host("a b", true), std::nullopt);
  EXPECT_EQ(parse_host("", false), std::nullopt);
  EXPECT_EQ(parse_host("", true), "");
  EXPECT_EQ(parse_host("a%00b", false), std::nullopt);
}

TEST(DomainToAscii, StrictAddsStd3AndDnsLengthRules) {
  const std::string label63(63, 'a');
  const std::string label64(64, 'a');
  struct Case {
    std::string domain;
    std::optional<std::string> lenient;
    std::optional<std::string> strict;
  };
  const Case cases[] = {
      {"Velmor.IO", "velmor.io", "velmor.io"},
      {"velmor.io.", "velmor.io.", "velmor.io."},
      {"a_b.example", "a_b.example", std::nullopt},
      {"a..b", "a..b", std::nullopt},
      {label63 + ".example", label63 + ".example", label63 + ".example"},
      {label64 + ".example", label64 + ".example", std::nullopt},
      {"-leading.example", "-leading.example", "-leading.example"},
      // An ASCII "xn--" label is not checked unless strict.
      {"xn--a.example", "xn--a.example", std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(domain_to_ascii(c.domain, false), c.lenient) << c.domain;
    EXPECT_EQ(domain_to_ascii(c.domain, true), c.strict) << c.domain << " (strict)";
  }
}

TEST(DomainToAscii, NonAsciiNeedsIcu) {
  const auto url = Url::parse("https://B\xC3\xBC" "cher.example/");  // "Bücher"
  const auto host = domain_to_ascii("\xE2\x98\x95.example", false);  // U+2615
  if (icu_available()) {
    ASSERT_TRUE(url);
    EXPECT_EQ(url->serialized_host(), "xn--bcher-kva.example");
    EXPECT_EQ(host, "xn--53h.example");
    EXPECT_FALSE(Url::parse("https://a\xE2\x80\x8D" "b.example/")) << "ZWJ fails CheckJoiners";
  } else {
    // Without ICU (Windows without icu.dll) such hosts fail; never a guess.
    EXPECT_FALSE(url);
    EXPECT_EQ(host, std::nullopt);
  }
  // Ill-formed UTF-8 in a host is U+FFFD, which is disallowed.
  EXPECT_FALSE(Url::parse("https://a%FFb.example/"));
  // Non-special hosts are opaque: no IDNA, the bytes are percent-encoded.
  const auto opaque = Url::parse("foo://b\xC3\xBC" "cher/");
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->serialized_host(), "b%C3%BCcher");
}

}  // namespace
}  // namespace url_tests
