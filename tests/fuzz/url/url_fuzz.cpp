// libFuzzer target for the URL parser. The input is parsed on its own and,
// split at its first NUL or newline, as input + base. Whatever parses must
// serialize to printable ASCII and parse again to the same URL (the URL
// Standard's serializer round-trips); anything else aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/url/url.h"

namespace {

using shell::url::Url;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "url_fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

void check_round_trip(const Url& url) {
  const std::string& href = url.href();
  for (char c : href) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E) fail("href is not printable ASCII", href);
  }
  const auto again = Url::parse(href);
  if (!again) fail("href does not parse again", href);
  if (again->href() != href) fail("href changes when parsed again", href + " -> " + again->href());
  if (again->scheme() != url.scheme() || again->serialized_host() != url.serialized_host() ||
      again->port_number() != url.port_number() || again->username() != url.username() ||
      again->password() != url.password() || again->pathname() != url.pathname() ||
      again->search() != url.search() || again->hash() != url.hash() ||
      again->has_opaque_path() != url.has_opaque_path() ||
      again->origin().serialize() != url.origin().serialize()) {
    fail("components change when parsed again", href);
  }
}

void check(std::string_view input, const Url* base) {
  if (const auto url = Url::parse(input, base)) check_round_trip(*url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text, nullptr);
  const std::size_t split = text.find_first_of(std::string_view("\0\n", 2));
  if (split != std::string_view::npos) {
    if (const auto base = Url::parse(text.substr(split + 1))) {
      check_round_trip(*base);
      check(text.substr(0, split), &*base);
    }
  }
  return 0;
}
