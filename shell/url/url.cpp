// The basic URL parser and the URL serializer of the WHATWG URL Standard
// (https://url.spec.whatwg.org/#concept-basic-url-parser), without state
// overrides: we only parse whole URLs, we have no setters.
//
// The parser works on UTF-8 bytes. Every percent-encode set contains all
// non-ASCII bytes, so encoding a code point's bytes one by one gives the same
// result as the Standard's per-code-point encoding; input that is not
// well-formed UTF-8 is first repaired with U+FFFD.

#include "shell/url/url.h"

#include <array>
#include <charconv>
#include <initializer_list>

#include "shell/url/host.h"
#include "shell/url/percent.h"
#include "shell/url/utf8.h"

namespace shell::url {

namespace {

// Turns a URL string, optionally resolved against a base Url, into one href string plus offsets
// into it. Parser::parse cleans the input and runs a state machine over its bytes that fills a
// Record, returning nullopt as soon as a state rejects the input. Parser::serialize then writes
// the Record out as the href and notes where the parts begin and end, and the Url accessors slice
// the href by those offsets. The Record and the working strings live in a per-thread Scratch, so
// one parse must be finished before the next starts on the same thread.
enum SchemeType : std::uint8_t { kNotSpecial = 0, kHttp, kHttps, kWs, kWss, kFtp, kFile };

// Compares exact bytes, so the scheme must already be in lower case; the scheme state sees to that
// while collecting. Switching on the length first leaves at most two comparisons.
SchemeType scheme_type_of(std::string_view scheme) {
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return kWs;
      break;
    case 3:
      if (scheme == "wss") return kWss;
      if (scheme == "ftp") return kFtp;
      break;
    case 4:
      if (scheme == "http") return kHttp;
      if (scheme == "file") return kFile;
      break;
    case 5:
      if (scheme == "https") return kHttps;
      break;
    default:
      break;
  }
  return kNotSpecial;
}

// A file URL gets no default port although its scheme is special. The parameter is a plain byte
// because Record and Url store the type that way.
std::optional<std::uint16_t> default_port(std::uint8_t type) {
  switch (type) {
    case kHttp:
    case kWs:
      return 80;
    case kHttps:
    case kWss:
      return 443;
    case kFtp:
      return 21;
    default:
      return std::nullopt;
  }
}

// Takes an int so that kEof (-1) can be passed straight in and matches no range; the same holds
// for is_ascii_digit.
bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
char ascii_lower(int c) {
  return static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
}

// Accepts both spellings, "C:" and "C|". The path state rewrites the second to the first when it
// stores the segment.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// The letter must be a whole segment: "C:/x" and "C|" match, while "C:x" does not because its
// third byte ends no segment.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Only a is lowered, so lower_b must be passed in lower case or its capitals would never match.
bool equals_ignoring_case(std::string_view a, std::string_view lower_b) {
  if (a.size() != lower_b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(a[i])) != lower_b[i]) return false;
  }
  return true;
}

// The encoded spelling counts too, and "%2E" matches as well as "%2e". The test works on the
// encoded buffer because "%" is not in kPathSet, so a "%2e" from the input arrives there
// unchanged.
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// The first segment of a serialized path ("/a/b" -> "a").
std::string_view first_segment(std::string_view path) {
  // For "/a/b" the next slash is at 2, so substr(1, 1) gives "a". The empty check matters because
  // substr(1) on an empty view would throw.
  if (path.empty()) return {};
  const std::size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? end : end - 1);
}

// The URL record while parsing. A non-opaque path is kept serialized: each
// segment as "/" + segment (segments never contain "/"), so the path list's
// operations are appends and truncations, and the result is the pathname.
struct Record {
  std::string scheme;
  // A SchemeType value that must be set together with scheme: special(), shorten_path() and
  // serialize() look at this byte, not at the string.
  std::uint8_t type = kNotSpecial;
  std::string username;
  std::string password;
  bool has_host = false;
  std::string host;
  // Empty both when the input names no port and when it names the scheme's default.
  std::optional<std::uint16_t> port;
  // When set, path is plain text such as "x" in "mailto:x", not a list of "/segment" pieces, so
  // shorten_path() must not be used on it.
  bool opaque_path = false;
  std::string path;
  bool has_query = false;
  std::string query;
  bool has_fragment = false;
  std::string fragment;

  // Clears every field but keeps the strings' capacity.
  void reset() {
    scheme.clear();
    type = kNotSpecial;
    username.clear();
    password.clear();
    has_host = false;
    host.clear();
    port.reset();
    opaque_path = false;
    path.clear();
    has_query = false;
    query.clear();
    has_fragment = false;
    fragment.clear();
  }

  bool special() const { return type != kNotSpecial; }

  // Drops the last segment: "/a/b" becomes "/a", and "/a" becomes empty. A file path that consists
  // of just a drive, such as "/C:", stays as it is, so ".." cannot climb above the drive.
  void shorten_path() {
    if (path.empty()) return;
    const std::size_t last = path.rfind('/');
    if (type == kFile && last == 0 && is_normalized_windows_drive_letter(first_segment(path))) return;
    path.resize(last);
  }

  // The clear is needed when a relative reference brings its own query, because the base's query
  // has already been copied in by then.
  void start_query() {
    has_query = true;
    query.clear();
  }
  void start_fragment() {
    has_fragment = true;
    fragment.clear();
  }
};

// Reused buffers: parsing many URLs on one thread allocates little more than
// each result's href.
struct Scratch {
  Record record;
  std::string buffer;
  std::string cleaned_input;

  // One huge input must not pin its memory for the thread's lifetime.
  void release_large_buffers() {
    constexpr std::size_t kKeep = 64 * 1024;
    for (std::string* s : {&buffer, &cleaned_input, &record.scheme, &record.username,
                           &record.password, &record.host, &record.path, &record.query,
                           &record.fragment}) {
      // Swapping with an empty temporary really frees the memory, which clear() would not do.
      if (s->capacity() > kKeep) std::string().swap(*s);
    }
  }
};

// Trims the buffers in its destructor, so the early failure returns of the parser are covered as
// well as the normal one.
class ScratchGuard {
 public:
  explicit ScratchGuard(Scratch& scratch) : scratch_(scratch) {}
  ~ScratchGuard() { scratch_.release_large_buffers(); }
  ScratchGuard(const ScratchGuard&) = delete;
  ScratchGuard& operator=(const ScratchGuard&) = delete;

 private:
  Scratch& scratch_;
};

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// Lies outside 0 to 255, so no input byte, not even NUL, can be taken for the end.
constexpr int kEof = -1;

// What the parser must know about its input before it starts.
enum InputByteClass : std::uint8_t { kTabOrNewline = 1, kNonAscii = 2 };

// The classes are separate bits, so OR-ing the entries for a whole input tells in one pass whether
// either kind of byte occurs.
constexpr std::array<std::uint8_t, 256> make_input_byte_classes() {
  std::array<std::uint8_t, 256> classes{};
  classes['\t'] = classes['\n'] = classes['\r'] = kTabOrNewline;
  for (unsigned b = 0x80; b < 0x100; ++b) classes[b] = kNonAscii;
  return classes;
}

constexpr std::array<std::uint8_t, 256> kInputByteClasses = make_input_byte_classes();

}  // namespace

class Parser {
 public:
  static std::optional<Url> parse(std::string_view input, const Url* base);

 private:
  static void copy_authority(Record& url, const Url& base) {
    url.username.assign(base.username_view());
    url.password.assign(base.password_view());
    url.has_host = base.has_host_;
    url.host.assign(base.host_view());
    url.port = base.port_;
  }
  static void copy_query(Record& url, const Url& base) {
    // Presence is read from the offset, not from the text, so a base ending in a bare "?" passes
    // on an empty query rather than none.
    url.has_query = base.query_begin_ != Url::npos;
    url.query.assign(base.query_view());
  }
  static Url serialize(const Record& url);
};

std::optional<Url> Parser::parse(std::string_view input, const Url* base) {
  // Leading and trailing C0 controls and spaces go; so do tabs and newlines
  // anywhere.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);

  thread_local Scratch scratch;
  // Runs after the result has been built, since serialize() copies everything it needs out of the
  // scratch record first.
  const ScratchGuard guard(scratch);
  std::uint8_t seen = 0;
  for (char c : input) seen |= kInputByteClasses[static_cast<unsigned char>(c)];
  // Other input is parsed in place without a copy. The UTF-8 check is needed only after a byte of
  // 0x80 or above was seen, as pure ASCII is well formed. When a copy is made, input becomes a
  // view of cleaned_input, which must then stay unchanged until the end.
  if ((seen & kTabOrNewline) != 0 ||
      ((seen & kNonAscii) != 0 && !detail::is_well_formed_utf8(input))) {
    scratch.cleaned_input.clear();
    detail::append_repaired_utf8(scratch.cleaned_input, input, true);
    input = scratch.cleaned_input;
  }

  Record& url = scratch.record;
  url.reset();
  std::string& buffer = scratch.buffer;
  buffer.clear();

  State state = State::kSchemeStart;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  // Positions are signed because p may drop to -1 when a state hands the first byte on or starts
  // over.
  const auto n = static_cast<std::ptrdiff_t>(input.size());
  auto at = [&](std::ptrdiff_t i) -> int {
    return i < n ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)]) : kEof;
  };
  auto rest = [&](std::ptrdiff_t i) { return input.substr(static_cast<std::size_t>(i)); };
  // The end of the run of bytes from i on for which stop() is false: states
  // that only collect bytes take such a run in one step.
  auto run_end = [&](std::ptrdiff_t i, auto stop) {
    while (i < n && !stop(static_cast<unsigned char>(input[static_cast<std::size_t>(i)]))) ++i;
    return i;
  };
  // Requires 0 <= from <= to; as with rest(), a start beyond the input would make substr throw.
  auto slice = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
    return input.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  };

  // Each round gives one state the byte at p, or kEof. A state that does --p passes the same byte
  // to the next state, since the ++p here cancels it. States that take a whole run set p to its
  // last byte for the same reason.
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::kSchemeStart:
        if (is_ascii_alpha(c)) {
          buffer.push_back(ascii_lower(c));
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          --p;
        }
        break;

      case State::kScheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          // Starts at p + 1 because the current byte is already known to belong to the scheme.
          const std::ptrdiff_t end = run_end(p + 1, [](unsigned char b) {
            return !(is_ascii_alpha(b) || is_ascii_digit(b) || b == '+' || b == '-' || b == '.');
          });
          for (char b : slice(p, end)) buffer.push_back(ascii_lower(static_cast<unsigned char>(b)));
          p = end - 1;
        } else if (c == ':') {
          url.scheme = buffer;
          url.type = scheme_type_of(url.scheme);
          buffer.clear();
          // File must be tested before the shared-scheme case, as it has states of its own that
          // look at the base later.
          if (url.type == kFile) {
            state = State::kFile;
          } else if (url.special() && base != nullptr && base->scheme() == url.scheme) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (url.special()) {
            state = State::kSpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::kPathOrAuthority;
            ++p;
          } else {
            url.opaque_path = true;
            state = State::kOpaquePath;
          }
        } else {
          // What looked like a scheme was not one, as in "a/b". The buffer must be emptied because
          // later states collect into it from the first byte again.
          buffer.clear();
          state = State::kNoScheme;
          p = -1;  // start over
        }
        break;

      case State::kNoScheme:
        // Without a scheme there must be a base, and one with an opaque path has no segments to
        // resolve against, so it accepts nothing but a fragment.
        if (base == nullptr || (base->opaque_path_ && c != '#')) return std::nullopt;
        if (base->opaque_path_) {
          url.scheme.assign(base->scheme());
          url.type = base->scheme_type_;
          url.opaque_path = true;
          url.path.assign(base->path_view());
          copy_query(url, *base);
          url.start_fragment();
          state = State::kFragment;
        } else if (base->scheme_type_ != kFile) {
          state = State::kRelative;
          --p;
        } else {
          state = State::kFile;
          --p;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kRelative:
        // The base is used unchecked here and in kRelativeSlash. That holds because both ways into
        // this state, from kNoScheme and from kSpecialRelativeOrAuthority, have made sure it is
        // not null.
        url.scheme.assign(base->scheme());
        url.type = base->scheme_type_;
        if (c == '/' || (url.special() && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          copy_authority(url, *base);
          url.path.assign(base->path_view());
          copy_query(url, *base);
          if (c == '?') {
            url.start_query();
            state = State::kQuery;
          } else if (c == '#') {
            url.start_fragment();
            state = State::kFragment;
          } else if (c != kEof) {
            url.has_query = false;
            url.query.clear();
            url.shorten_path();
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        if (url.special() && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          copy_authority(url, *base);
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          // A second "@" shows that the earlier one belonged to the credentials, so it is put back
          // in encoded form. In "a@b@c" the username grows from "a" to "a%40b" and the host is
          // "c". "%" is not in kUserinfoSet, so "%40" is not encoded again.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            // Only the first ":" separates name from password; later ones are encoded, so "u:p:q@"
            // gives the password "p%3Aq". The flag outlives the buffer, so text after a later "@"
            // still goes to the password.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            detail::append_percent_encoded(password_token_seen ? url.password : url.username,
                                           static_cast<unsigned char>(b), detail::kUserinfoSet);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          const bool special = url.special();
          const std::ptrdiff_t end = run_end(p, [special](unsigned char b) {
            return b == '@' || b == '/' || b == '?' || b == '#' || (special && b == '\\');
          });
          buffer.append(slice(p, end));
          p = end - 1;
        }
        break;

      case State::kHost:
        // A colon inside brackets is part of an address such as "[::1]" and starts no port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          if (!detail::parse_host_into(buffer, !url.special(), url.host)) return std::nullopt;
          url.has_host = true;
          buffer.clear();
          state = State::kPort;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          --p;
          if (url.special() && buffer.empty()) return std::nullopt;
          if (!detail::parse_host_into(buffer, !url.special(), url.host)) return std::nullopt;
          url.has_host = true;
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          const bool special = url.special();
          // The current byte may itself be a bracket, or a colon inside brackets, so the search
          // starts one further on; starting at p would find an empty run and never advance.
          const std::ptrdiff_t end = run_end(p + 1, [special](unsigned char b) {
            return b == ':' || b == '[' || b == ']' || b == '/' || b == '?' || b == '#' ||
                   (special && b == '\\');
          });
          buffer.append(slice(p, end));
          p = end - 1;
        }
        break;

      case State::kPort:
        if (is_ascii_digit(c)) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // Checking after every digit keeps the sum from overflowing however many digits
              // follow: it never exceeds 65535 * 10 + 9. Leading zeros do no harm, so "0080" is
              // 80.
              if (port > 65535) return std::nullopt;
            }
            // An empty optional never equals a number, so schemes without a default port keep
            // whatever was given.
            if (default_port(url.type) == port) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::kPathStart;
          --p;
        } else {
          return std::nullopt;
        }
        break;

      case State::kFile:
        // This state is also reached without a scheme in the input, through a file base, so scheme
        // and type are set here in both cases.
        url.scheme = "file";
        url.type = kFile;
        url.has_host = true;
        url.host.clear();
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base != nullptr && base->scheme_type_ == kFile) {
          url.has_host = base->has_host_;
          url.host.assign(base->host_view());
          url.path.assign(base->path_view());
          copy_query(url, *base);
          if (c == '?') {
            url.start_query();
            state = State::kQuery;
          } else if (c == '#') {
            url.start_fragment();
            state = State::kFragment;
          } else if (c != kEof) {
            url.has_query = false;
            url.query.clear();
            if (!starts_with_windows_drive_letter(rest(p))) {
              url.shorten_path();
            } else {
              url.path.clear();
            }
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base != nullptr && base->scheme_type_ == kFile) {
            url.has_host = base->has_host_;
            url.host.assign(base->host_view());
            if (!starts_with_windows_drive_letter(rest(p))) {
              const std::string_view first = first_segment(base->path_view());
              if (is_normalized_windows_drive_letter(first)) {
                url.path.push_back('/');
                url.path.append(first);
              }
            }
          }
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            // The buffer is kept: the path state takes it as the first segment.
            state = State::kPath;
          } else if (buffer.empty()) {
            url.has_host = true;
            url.host.clear();
            state = State::kPathStart;
          } else {
            if (!detail::parse_host_into(buffer, false, url.host)) return std::nullopt;
            if (url.host == "localhost") url.host.clear();
            url.has_host = true;
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kPathStart:
        if (url.special()) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.start_query();
          state = State::kQuery;
        } else if (c == '#') {
          url.start_fragment();
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/') --p;
        }
        break;

      case State::kPath: {
        const bool slash = c == '/' || (url.special() && c == '\\');
        if (slash || c == kEof || c == '?' || c == '#') {
          if (is_double_dot_segment(buffer)) {
            url.shorten_path();
            // A dot segment at the end leaves an empty last segment: "/a/b/.." becomes "/a/",
            // while "/a/b/../c" becomes "/a/c". If a slash follows, the next segment brings its
            // own "/".
            if (!slash) url.path.push_back('/');
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) url.path.push_back('/');
          } else {
            // "|" is not in kPathSet, so it is still unencoded here. Only the first segment of a
            // file path is rewritten; "/a/C|" stays as it is.
            if (url.type == kFile && url.path.empty() && is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            url.path.push_back('/');
            url.path.append(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.start_query();
            state = State::kQuery;
          } else if (c == '#') {
            url.start_fragment();
            state = State::kFragment;
          }
        } else {
          const bool special = url.special();
          const std::ptrdiff_t end = run_end(p, [special](unsigned char b) {
            return b == '/' || b == '?' || b == '#' || (special && b == '\\');
          });
          // The run reaches to the end of the segment, so the buffer holds the whole encoded
          // segment when the dot and drive tests above look at it.
          detail::append_percent_encoded(buffer, slice(p, end), detail::kPathSet);
          p = end - 1;
        }
        break;
      }

      case State::kOpaquePath:
        if (c == '?') {
          url.start_query();
          state = State::kQuery;
        } else if (c == '#') {
          url.start_fragment();
          state = State::kFragment;
        } else if (c == ' ') {
          // A space before a query or fragment is encoded, so that it does
          // not become trailing (and stripped) once those are removed.
          const int next = at(p + 1);
          // Only the last space of a row is affected: "x:a  ?q" gets the path "a %20".
          if (next == '?' || next == '#') {
            url.path += "%20";
          } else {
            url.path.push_back(' ');
          }
        } else if (c != kEof) {
          const std::ptrdiff_t end =
              run_end(p, [](unsigned char b) { return b == '?' || b == '#' || b == ' '; });
          detail::append_percent_encoded(url.path, slice(p, end), detail::kC0ControlSet);
          p = end - 1;
        }
        break;

      case State::kQuery:
        if (c == '#') {
          url.start_fragment();
          state = State::kFragment;
        } else if (c != kEof) {
          const std::ptrdiff_t end = run_end(p, [](unsigned char b) { return b == '#'; });
          // The special set differs from the plain one by the apostrophe, which becomes %27 in
          // http queries but stays as it is in "x:a?'".
          detail::append_percent_encoded(url.query, slice(p, end),
                                         url.special() ? detail::kSpecialQuerySet : detail::kQuerySet);
          p = end - 1;
        }
        break;

      case State::kFragment:
        if (c != kEof) {
          detail::append_percent_encoded(url.fragment, slice(p, n), detail::kFragmentSet);
          p = n - 1;
        }
        break;
    }
    // Reached with p at the end only when a state has consumed kEof itself; one that stepped back
    // with --p gets another round so that the next state sees the end too.
    if (p >= n) break;
  }
  return serialize(url);
}

Url Parser::serialize(const Record& url) {
  Url result;
  std::string& href = result.href_;
  // Without a host, a path such as "//p" would be read back as an authority. "web+x:/..//p" has
  // that path and is written "web+x:/.//p", which parses to the same record.
  const bool dot_prefix = !url.has_host && !url.opaque_path && url.path.size() > 1 &&
                          url.path[0] == '/' && url.path[1] == '/';
  // Adds up the longest possible separators, with 6 for a port such as ":65535", so that the
  // appends below need no further allocation.
  href.reserve(url.scheme.size() + 3 + url.username.size() + url.password.size() + 2 +
               url.host.size() + 6 + (dot_prefix ? 2 : 0) + url.path.size() + 1 +
               url.query.size() + 1 + url.fragment.size());
  href += url.scheme;
  result.scheme_end_ = href.size();
  href.push_back(':');
  if (url.has_host) {
    href += "//";
    if (!url.username.empty() || !url.password.empty()) {
      href += url.username;
      result.username_end_ = href.size();
      if (!url.password.empty()) {
        href.push_back(':');
        href += url.password;
      }
      href.push_back('@');
    } else {
      // Equal to host_begin_ when there are no credentials; otherwise it points at the ":" or "@"
      // after the username.
      result.username_end_ = href.size();
    }
    result.host_begin_ = href.size();
    href += url.host;
    result.host_end_ = href.size();
    if (url.port) {
      char digits[8];
      const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *url.port);
      static_cast<void>(ec);  // five digits always fit
      href.push_back(':');
      href.append(digits, end);
    }
  } else {
    // All three offsets collapse to the end of "scheme:", so the host slice is empty.
    result.username_end_ = result.host_begin_ = result.host_end_ = href.size();
    if (dot_prefix) href += "/.";
  }
  // Taken after the "/." prefix, which therefore shows in the href but not in the pathname.
  result.path_begin_ = href.size();
  href += url.path;
  if (url.has_query) {
    result.query_begin_ = href.size();
    href.push_back('?');
    href += url.query;
  }
  if (url.has_fragment) {
    result.fragment_begin_ = href.size();
    href.push_back('#');
    href += url.fragment;
  }
  result.port_ = url.port;
  result.has_host_ = url.has_host;
  result.opaque_path_ = url.opaque_path;
  result.scheme_type_ = url.type;
  return result;
}

// --- Url --------------------------------------------------------------------

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
  return Parser::parse(input, base);
}

// Tells no host (nullopt) from an empty one, which hostname() cannot do.
std::optional<std::string_view> Url::serialized_host() const {
  if (!has_host_) return std::nullopt;
  return host_view();
}

bool Url::is_special() const { return scheme_type_ != kNotSpecial; }

std::string_view Url::username_view() const {
  if (!has_host_) return {};
  // Skips the "://" after the scheme, which serialize() writes only when there is a host; hence
  // the check above.
  return part(scheme_end_ + 3, username_end_);
}

std::string_view Url::password_view() const {
  if (!has_credentials() || href_[username_end_] != ':') return {};
  return part(username_end_ + 1, host_begin_ - 1);
}

// The query comes before the fragment in the href, so the offsets must be tested in this order.
std::size_t Url::path_end() const {
  if (query_begin_ != npos) return query_begin_;
  if (fragment_begin_ != npos) return fragment_begin_;
  return href_.size();
}

std::string_view Url::query_view() const {
  if (query_begin_ == npos) return {};
  return part(query_begin_ + 1, fragment_begin_ != npos ? fragment_begin_ : href_.size());
}

std::string_view Url::fragment_view() const {
  if (fragment_begin_ == npos) return {};
  return part(fragment_begin_ + 1, href_.size());
}

std::string Url::protocol() const { return std::string(part(0, scheme_end_ + 1)); }
std::string Url::username() const { return std::string(username_view()); }
std::string Url::password() const { return std::string(password_view()); }

std::string Url::host() const {
  if (!has_host_) return {};
  // The port, if any, runs from host_end_ to the path.
  return std::string(part(host_begin_, port_ ? path_begin_ : host_end_));
}

std::string Url::hostname() const { return std::string(host_view()); }

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::pathname() const { return std::string(path_view()); }

std::string Url::search() const {
  const std::string_view query = query_view();
  // A bare "?" gives an empty string here, although the href keeps it; hash() treats a bare "#"
  // the same way.
  if (query.empty()) return {};
  return "?" + std::string(query);
}

std::string Url::hash() const {
  const std::string_view fragment = fragment_view();
  if (fragment.empty()) return {};
  return "#" + std::string(fragment);
}

Origin Url::origin() const {
  switch (scheme_type_) {
    case kHttp:
    case kHttps:
    case kWs:
    case kWss:
    case kFtp:
      return Origin{false, std::string(scheme()), std::string(host_view()), port_};
    case kFile:
      return Origin{};  // left to implementations; opaque is the safe choice
    default:
      break;
  }
  if (scheme() == "blob") {
    // A blob: URL that wraps an http(s) URL has that URL's origin.
    const auto inner = Url::parse(path_view());
    // The inner URL must be http or https, so the call below ends in the first group of cases and
    // cannot recurse further, even for a blob: inside a blob:.
    if (inner && (inner->scheme_type_ == kHttp || inner->scheme_type_ == kHttps)) {
      return inner->origin();
    }
  }
  return Origin{};
}

// --- Origin -----------------------------------------------------------------

std::string Origin::serialize() const {
  if (opaque) return "null";
  std::string out = scheme + "://" + host;
  if (port) {
    out.push_back(':');
    out += std::to_string(*port);
  }
  return out;
}

// An opaque origin equals nothing, not even itself, so two origins that both serialize to "null"
// do not match.
bool Origin::same_origin(const Origin& other) const {
  return !opaque && !other.opaque && scheme == other.scheme && host == other.host &&
         port == other.port;
}

}  // namespace shell::url
