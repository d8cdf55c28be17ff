#pragma once
// URL parsing and serialization following the WHATWG URL Standard
// (https://url.spec.whatwg.org/): the basic URL parser with an optional base,
// the host parser (UTS #46 domain to ASCII, IPv4, IPv6, opaque hosts), the
// percent-encode sets and the URL serializer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell::url {

// A URL's origin as the bridge compares it: a tuple (scheme, host, port) or
// an opaque origin. Two opaque origins are never equal.
struct Origin {
  bool opaque = true;
  std::string scheme;
  std::string host;                   // serialized host
  std::optional<std::uint16_t> port;  // null when the scheme's default port

  // "null" for an opaque origin, else scheme://host[:port].
  std::string serialize() const;
  bool same_origin(const Origin& other) const;
};

class Url {
 public:
  // Runs the basic URL parser. Failure is std::nullopt, never an exception.
  // input is UTF-8; ill-formed sequences are read as U+FFFD. A host that
  // needs UTS #46 (non-ASCII in a special URL) needs ICU: on Windows without
  // the system's icu.dll such a URL fails to parse. Thread-safe.
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

  // The URL record.
  std::string_view scheme() const { return part(0, scheme_end_); }
  // The serialized host, or nullopt for a URL with a null host
  // (about:blank, data:, mailto:). An empty host ("file:///") is "".
  std::optional<std::string_view> serialized_host() const;
  std::optional<std::uint16_t> port_number() const { return port_; }
  bool has_opaque_path() const { return opaque_path_; }
  bool is_special() const;

  // The URL Standard's API getters (the URL interface).
  const std::string& href() const { return href_; }
  std::string protocol() const;  // "https:"
  std::string username() const;
  std::string password() const;
  std::string host() const;      // hostname, then ":" and the port if any
  std::string hostname() const;
  std::string port() const;
  std::string pathname() const;
  std::string search() const;
  std::string hash() const;
  Origin origin() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class Parser;
  Url() = default;

  // Everything lives in href_; the offsets below mark the components in it,
  // so that a Url is one allocation and each getter is a substring.
  //   scheme ":" ["//" [username [":" password] "@"] host [":" port]]
  //   ["/."] path ["?" query] ["#" fragment]
  std::string_view part(std::size_t begin, std::size_t end) const {
    return std::string_view(href_).substr(begin, end - begin);
  }
  std::string_view username_view() const;
  std::string_view password_view() const;
  std::string_view host_view() const { return part(host_begin_, host_end_); }
  std::string_view path_view() const { return part(path_begin_, path_end()); }
  std::string_view query_view() const;     // without the "?"; "" when null
  std::string_view fragment_view() const;  // without the "#"; "" when null
  std::size_t path_end() const;
  bool has_credentials() const { return username_end_ != host_begin_; }

  static constexpr std::size_t npos = std::string::npos;

  std::string href_;
  std::size_t scheme_end_ = 0;       // the ":" after the scheme
  std::size_t username_end_ = 0;     // ":" before the password, "@", or host_begin_
  std::size_t host_begin_ = 0;
  std::size_t host_end_ = 0;         // ":" before the port, or the path
  std::size_t path_begin_ = 0;       // after a "/." prefix, if any
  std::size_t query_begin_ = npos;   // the "?", if the query is non-null
  std::size_t fragment_begin_ = npos;  // the "#", if the fragment is non-null
  std::optional<std::uint16_t> port_;
  bool has_host_ = false;
  bool opaque_path_ = false;
  std::uint8_t scheme_type_ = 0;     // see SchemeType in url.cpp
};

// The host parser on its own (the URL Standard's "host parser"), as used for
// hosts of special URLs when is_opaque is false. Returns the serialized host.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

// UTS #46 domain to ASCII with the URL Standard's flags (CheckHyphens=false,
// CheckBidi=true, CheckJoiners=true, UseSTD3ASCIIRules=be_strict,
// Transitional_Processing=false, VerifyDnsLength=be_strict).
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict);

}  // namespace shell::url
