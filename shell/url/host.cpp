// The host parser of the URL Standard (https://url.spec.whatwg.org/#host-parsing):
// IPv6 and IPv4 addresses, opaque hosts, and domains through UTS #46.

#include "shell/url/host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "shell/url/idna.h"
#include "shell/url/percent.h"
#include "shell/url/url.h"
#include "shell/url/utf8.h"

namespace shell::url {
namespace detail {
namespace {

// Bits stored per byte in kHostCharClasses. Each byte marked kForbiddenHost is marked
// kForbiddenDomain too; the domain class adds the remaining control characters, '%' and 0x7F.
enum HostCharClass : std::uint8_t {
  kForbiddenHost = 1U << 0,
  kForbiddenDomain = 1U << 1,
};

constexpr std::array<std::uint8_t, 256> make_host_char_classes() {
  std::array<std::uint8_t, 256> classes{};
  // The explicit length is needed because the list starts with a NUL, at which a plain literal
  // would be taken to end. It must be updated together with the list.
  constexpr std::string_view kForbiddenHostChars("\0\t\n\r #/:<>?@[\\]^|", 17);
  for (char c : kForbiddenHostChars) {
    classes[static_cast<unsigned char>(c)] = kForbiddenHost | kForbiddenDomain;
  }
  // OR-ing keeps the kForbiddenHost bit that NUL, tab and the line breaks already have.
  for (unsigned c = 0; c < 0x20; ++c) classes[c] |= kForbiddenDomain;
  classes['%'] |= kForbiddenDomain;
  classes[0x7F] |= kForbiddenDomain;
  return classes;
}

constexpr std::array<std::uint8_t, 256> kHostCharClasses = make_host_char_classes();

bool has_char_of_class(std::string_view s, HostCharClass cls) {
  for (char c : s) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    if ((kHostCharClasses[static_cast<unsigned char>(c)] & cls) != 0) return true;
  }
  return false;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool starts_with_xn(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// --- IPv6 -------------------------------------------------------------------

using Ipv6Address = std::array<std::uint16_t, 8>;

// The IPv6 parser; input is without the brackets.
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  // Gives -1 past the end, so the parser can look ahead freely and still tell the end from a NUL
  // byte in the input.
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
  auto is_digit = [](int c) { return c >= '0' && c <= '9'; };

  // A leading colon is valid only as part of "::". Piece 0 then stays zero and counts as part of
  // the compressed run.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (at(p) != -1) {
    // Stops a ninth piece before it could be written past the end of address.
    if (piece_index == 8) return std::nullopt;
    // The separator after a piece is consumed further down, so a colon seen here is the second one
    // of "::". Only one "::" is allowed, as the length of two runs could not be told apart.
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // Reads at most four digits. A fifth is left in place and fails the check for a separator
    // below.
    while (length < 4 && at(p) != -1 && is_ascii_hex_digit(static_cast<char>(at(p)))) {
      value = value * 0x10 + hex_value(static_cast<char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An embedded IPv4 address in the last two pieces.
      if (length == 0) return std::nullopt;
      // The digits before the dot were read as hex; step back to read them again as decimal.
      p -= length;
      // Four IPv4 numbers fill two pieces, so index 6 is the last place they can start.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          // A dot is required before the second, third and fourth numbers; anything after the
          // fourth is an error.
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          const auto number = static_cast<unsigned>(at(p) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;  // no leading zeros
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two numbers share a piece: 192 and then 168 give 192 * 0x100 + 168 = 0xC0A8. The index
        // moves on after the second and the fourth.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the very end, as in "1:", announces a piece that never comes.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // Moves the pieces read after "::" to the end, last one first, leaving zeros in the gap. For
  // "1::2", address[0] is 1, address[2] is 2, compress is 2 and piece_index is 3: one swap puts
  // the 2 into address[7]. Without "::" there must be exactly eight pieces.
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

// Writes lower-case hex without leading zeros; the do-while makes zero come out as "0". The value
// must fit in 16 bits, as digits has room for four.
void append_hex(std::string& out, unsigned value) {
  static constexpr char kHex[] = "0123456789abcdef";
  char digits[4];
  int count = 0;
  do {
    digits[count++] = kHex[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (count > 0) out.push_back(digits[--count]);
}

// The IPv6 serializer, with the brackets.
void serialize_ipv6(const Ipv6Address& address, std::string& out) {
  // The first longest run of two or more zero pieces becomes "::".
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a lone zero piece uncompressed, and the strict comparison below keeps the
  // first of two equally long runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j;
  }
  out.push_back('[');
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    // After an earlier piece its own separator is already written, so one more colon makes "::";
    // at index 0 both are needed. For example 1:0:0:2:0:0:0:3 has its longest run at index 4 and
    // becomes [1:0:0:2::3].
    if (compress == i) {
      out += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    append_hex(out, address[i]);
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
}

// --- IPv4 -------------------------------------------------------------------

// Large enough to fail every range check, small enough never to overflow.
constexpr std::uint64_t kIpv4NumberCap = std::uint64_t{1} << 40;

// The IPv4 number parser: decimal, "0x" hex or "0" octal; empty after the
// prefix is zero.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // An empty part, as between the dots of "1..2", is no number, unlike "0x", which yields zero.
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    unsigned digit = 0;
    if (radix == 16) {
      if (!is_ascii_hex_digit(c)) return std::nullopt;
      digit = hex_value(c);
    } else {
      if (c < '0' || c > (radix == 8 ? '7' : '9')) return std::nullopt;
      digit = static_cast<unsigned>(c - '0');
    }
    value = value * radix + digit;
    // Capping after each digit keeps value * radix + digit below 2^45, however long the input is.
    // A capped value still exceeds the largest limit in parse_ipv4, 2^32.
    if (value > kIpv4NumberCap) value = kIpv4NumberCap;
  }
  return value;
}

// The "ends in a number" checker: does the last label (ignoring one trailing
// dot) look like an IPv4 number?
bool ends_in_a_number(std::string_view input) {
  if (input.empty()) return false;
  if (input.back() == '.') {
    input.remove_suffix(1);
  }
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) {
      if (c < '0' || c > '9') {
        all_digits = false;
        break;
      }
    }
    // Digits alone are enough, even if they form no valid number. "09" fails as octal, yet it
    // returns true here, so that parse_host_into rejects the host instead of accepting it as a
    // domain.
    if (all_digits) return true;
  }
  // Catches the hex forms, such as "0x1f", that are not made of decimal digits only.
  return parse_ipv4_number(last).has_value();
}

// The IPv4 parser; writes the dotted-decimal serialization.
bool parse_ipv4(std::string_view input, std::string& out) {
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Checked before the store below, so a fifth part fails instead of overrunning numbers.
    if (count == 4) return false;
    const auto number = parse_ipv4_number(part);
    if (!number) return false;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return false;
  }
  // The last number fills all the bytes that the earlier ones leave. In "127.1" count is 2, so the
  // last may be anything below 2^24; the sum is 1 + (127 << 24), written as 127.0.0.1.
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return false;
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));

  out.clear();
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((ipv4 >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return true;
}

// --- Domains ----------------------------------------------------------------

// Domain to ASCII for well-formed UTF-8 that is not pure ASCII (or strict
// ASCII with "xn--" labels): UTS #46 through ICU, keeping only the errors
// that the URL Standard's flags turn on.
thread_local std::uint64_t uts46_calls = 0;

bool uts46_to_ascii(std::string_view domain, bool be_strict, std::string& out) {
  // Counted before the call, so domains are included even when ICU turns out to be unavailable.
  ++uts46_calls;
  std::uint32_t errors = 0;
  // An unavailable ICU and a failure inside it look the same to the caller as an invalid domain.
  if (icu_name_to_ascii(domain, be_strict, out, errors) != IdnaStatus::kDone) return false;
  // CheckHyphens=false.
  std::uint32_t ignored = kIdnaErrorLeadingHyphen | kIdnaErrorTrailingHyphen | kIdnaErrorHyphen34;
  // VerifyDnsLength=be_strict.
  if (!be_strict) {
    ignored |= kIdnaErrorEmptyLabel | kIdnaErrorLabelTooLong | kIdnaErrorDomainNameTooLong;
  }
  return (errors & ~ignored) == 0;
}

// UseSTD3ASCIIRules and VerifyDnsLength for an ASCII domain without
// "xn--" labels, already lower-cased.
bool passes_strict_ascii_rules(std::string_view domain) {
  std::string_view rest = domain;
  if (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);  // the root label
  // The length limit of 253 is measured without the trailing dot.
  if (rest.empty() || rest.size() > 253) return false;
  std::size_t label_length = 0;
  for (char c : rest) {
    if (c == '.') {
      if (label_length == 0) return false;
      label_length = 0;
      continue;
    }
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    if (++label_length > 63) return false;
  }
  // The last label has no dot after it to trigger the check in the loop. This catches "a..", where
  // one dot is still left after the root label's was removed.
  return label_length != 0;
}

// Looks at the start of every label. After a trailing dot start equals the size, for which substr
// gives an empty view.
bool has_xn_label(std::string_view domain) {
  std::size_t start = 0;
  while (true) {
    if (starts_with_xn(domain.substr(start))) return true;
    const std::size_t dot = domain.find('.', start);
    if (dot == std::string_view::npos) return false;
    start = dot + 1;
  }
}

// The URL Standard's "domain to ASCII", writing into out.
bool domain_to_ascii_into(std::string_view domain, bool be_strict, std::string& out) {
  // out is cleared before domain is read, so domain must not be a view into out.
  out.clear();
  if (is_ascii(domain) && (!be_strict || !has_xn_label(domain))) {
    // Pure ASCII needs no UTS #46 processing beyond lower-casing.
    out.resize(domain.size());
    // Without be_strict this branch also takes ASCII domains with "xn--" labels, which are
    // lower-cased but not checked by UTS #46.
    for (std::size_t i = 0; i < domain.size(); ++i) out[i] = ascii_lower(domain[i]);
    if (be_strict && !passes_strict_ascii_rules(out)) return false;
  } else {
    // U+FFFD, which ill-formed input would decode to, is disallowed.
    if (!is_well_formed_utf8(domain)) return false;
    if (!uts46_to_ascii(domain, be_strict, out)) return false;
  }
  // An empty result is a failure even without be_strict: mapping can remove every character, for
  // example when the input is nothing but soft hyphens.
  return !out.empty();
}

}  // namespace

std::uint64_t uts46_call_count() { return uts46_calls; }

// Chooses by form: a leading '[' must be a bracketed IPv6 address, an opaque host is only checked
// and percent-encoded, and anything else is a domain that may turn out to be an IPv4 address.
// After a failure out may hold leftover text, so callers must look at the result first. input must
// not view out.
bool parse_host_into(std::string_view input, bool is_opaque, std::string& out) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return false;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return false;
    out.clear();
    serialize_ipv6(*address, out);
    return true;
  }
  if (is_opaque) {
    // '%' is not in this class, so percent escapes in an opaque host pass the check.
    if (has_char_of_class(input, kForbiddenHost)) return false;
    out.clear();
    append_percent_encoded(out, input, kC0ControlSet);
    return true;
  }
  if (input.empty()) return false;

  // Declared outside the if because domain may view it until the conversion is done.
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    domain = decoded;
  }
  if (!domain_to_ascii_into(domain, false, out)) return false;
  // Checked after decoding and conversion, since both can bring in new characters: "a%2Fb"
  // contains no slash until it is decoded to "a/b".
  if (has_char_of_class(out, kForbiddenDomain)) return false;
  if (ends_in_a_number(out)) {
    // The copy keeps the input view of parse_ipv4 from pointing into the buffer it rewrites.
    const std::string domain_form = out;
    return parse_ipv4(domain_form, out);
  }
  return true;
}

}  // namespace detail

// Drops the buffer on failure, so that partial output never reaches the caller.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  std::string out;
  if (!detail::parse_host_into(input, is_opaque, out)) return std::nullopt;
  return out;
}

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string out;
  if (!detail::domain_to_ascii_into(domain, be_strict, out)) return std::nullopt;
  return out;
}

}  // namespace shell::url
