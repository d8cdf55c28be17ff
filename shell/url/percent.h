#pragma once
// The URL Standard's percent-encode sets and percent-decoding (internal).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace shell::url::detail {

// One bit per percent-encode set; a byte is in a set when its bit is set in
// kEncodeSets[byte]. Every set contains all bytes >= 0x7F, so encoding the
// UTF-8 bytes of a code point one by one is the same as encoding the code
// point.
enum EncodeSet : std::uint8_t {
  kC0ControlSet = 1U << 0,
  kFragmentSet = 1U << 1,
  kQuerySet = 1U << 2,
  kSpecialQuerySet = 1U << 3,
  kPathSet = 1U << 4,
  kUserinfoSet = 1U << 5,
  kComponentSet = 1U << 6,
  kFormSet = 1U << 7,
};

constexpr std::array<std::uint8_t, 256> make_encode_sets() {
  std::array<std::uint8_t, 256> sets{};
  auto add = [&sets](std::string_view chars, std::uint8_t set_bits) {
    for (char c : chars) sets[static_cast<unsigned char>(c)] |= set_bits;
  };
  for (unsigned i = 0; i < 256; ++i) {
    if (i < 0x20 || i > 0x7E) sets[i] = 0xFF;  // in every set
  }
  // Each set is a previous one plus some characters.
  constexpr std::uint8_t from_query =
      kQuerySet | kSpecialQuerySet | kPathSet | kUserinfoSet | kComponentSet | kFormSet;
  constexpr std::uint8_t from_path = kPathSet | kUserinfoSet | kComponentSet | kFormSet;
  constexpr std::uint8_t from_userinfo = kUserinfoSet | kComponentSet | kFormSet;
  add(" \"<>`", kFragmentSet);
  add(" \"#<>", from_query);
  add("'", kSpecialQuerySet);
  add("?^`{}", from_path);
  add("/:;=@[\\]|", from_userinfo);
  add("$%&+,", kComponentSet | kFormSet);
  add("!'()~", kFormSet);
  return sets;
}

inline constexpr std::array<std::uint8_t, 256> kEncodeSets = make_encode_sets();

inline bool in_encode_set(unsigned char c, EncodeSet set) { return (kEncodeSets[c] & set) != 0; }

inline void append_percent_encoded_byte(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0xF]);
}

inline void append_percent_encoded(std::string& out, unsigned char c, EncodeSet set) {
  if (in_encode_set(c, set)) {
    append_percent_encoded_byte(out, c);
  } else {
    out.push_back(static_cast<char>(c));
  }
}

// Appends bytes, percent-encoding those in set; runs that need no encoding
// are copied in one go.
inline void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (in_encode_set(c, set)) {
      out.append(bytes.data() + run_start, i - run_start);
      append_percent_encoded_byte(out, c);
      run_start = i + 1;
    }
  }
  out.append(bytes.data() + run_start, bytes.size() - run_start);
}

inline bool is_ascii_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline unsigned hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}

// Percent-decodes bytes: "%" followed by two hex digits becomes that byte,
// anything else is copied.
inline std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
        is_ascii_hex_digit(input[i + 2])) {
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace shell::url::detail
