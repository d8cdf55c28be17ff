/*
 * Parsers for the contents of icon files, group icon resources, version resources and a small
 * subset of XML. Each public function takes a complete buffer and returns a parsed structure or an
 * error that says what was wrong. The icon parsers walk flat tables of fixed-size entries, while
 * version nodes and XML elements are nested and are read by recursion with a depth limit. Image
 * data is located but not decoded.
 */
#include "tests/resources/resource_formats.h"

#include <string_view>

namespace velmor::resources {
namespace {

shell::Error Fail(std::string message) { return shell::Error{std::move(message)}; }

// Rounds up to a multiple of four: 10 becomes 12, and 12 stays 12.
std::size_t AlignUp4(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

// Parses the version node at `offset`, whose alignment is relative to the
// start of the resource.
shell::Result<VersionNode> ParseVersionNode(Bytes resource, std::size_t offset, int depth) {
  // The root has depth 0, so nine levels are accepted. The limit bounds the recursion on hostile
  // nesting.
  if (depth > 8) return Fail("version tree is nested too deeply");
  const auto length = ReadLe<std::uint16_t>(resource, offset);
  const auto value_length = ReadLe<std::uint16_t>(resource, offset + 2);
  const auto type = ReadLe<std::uint16_t>(resource, offset + 4);
  if (!length || !value_length || !type) return Fail("truncated version node at " + std::to_string(offset));
  // Type 1 marks a text value and 0 a binary one, which decides the unit of value_length below.
  if (*type > 1) return Fail("version node at " + std::to_string(offset) + " has type " + std::to_string(*type));
  const std::size_t end = offset + *length;
  // The length covers the node's header, key, value and children. The minimum of 6 matters to the
  // child loop too: every child moves the position forward, so the loop ends.
  if (*length < 6 || end > resource.size()) {
    return Fail("version node at " + std::to_string(offset) + " has a bad length " + std::to_string(*length));
  }
  // Cut at the end only. Keeping the resource's start leaves offsets, and so the four-byte
  // alignment, relative to the resource.
  const Bytes node = resource.first(end);  // reads may not leave the node

  VersionNode result;
  result.type = *type;
  result.value_length = *value_length;
  // The key follows the three 16-bit fields and runs to a zero unit.
  std::size_t pos = offset + 6;
  for (;;) {
    const auto unit = ReadLe<std::uint16_t>(node, pos);
    if (!unit) return Fail("unterminated key in version node at " + std::to_string(offset));
    pos += 2;
    if (*unit == 0) break;
    result.key.push_back(static_cast<char16_t>(*unit));
  }
  pos = AlignUp4(pos);
  // Text lengths count UTF-16 units and binary lengths count bytes, so a value length of 5 means
  // 10 bytes for type 1 and 5 for type 0.
  const std::size_t value_bytes = *type == 1 ? std::size_t{*value_length} * 2 : *value_length;
  // With no value, the padding may already have carried `pos` past the end of the node. A key that
  // ends at 10 gives 12, and Slice would refuse even zero bytes there.
  if (value_bytes > 0) {
    const auto value = Slice(node, pos, value_bytes);
    if (!value) return Fail("value of version node \"" + std::string(result.key.begin(), result.key.end()) +
                            "\" runs past the node");
    result.value.assign(value->begin(), value->end());
    pos += value_bytes;
  }
  pos = AlignUp4(pos);
  while (pos < end) {
    // The child gets `node`, not `resource`, so one that claims to reach past its parent fails its
    // own length check.
    auto child = ParseVersionNode(node, pos, depth + 1);
    if (!child) return child.error();
    // A child's length leaves out the padding behind it: one at 92 with length 50 ends at 142, and
    // the next starts at 144.
    pos = AlignUp4(pos + *ReadLe<std::uint16_t>(node, pos));
    result.children.push_back(std::move(child.value()));
  }
  // Children end at the node's end, up to the padding of the last one.
  if (pos > AlignUp4(end)) return Fail("version node children overrun their parent");
  return result;
}

// A recursive-descent parser for elements and attributes only; it has no text content, comments,
// declarations or entities. The methods share the cursor pos_, and errors report where it stands.
class XmlParser {
 public:
  explicit XmlParser(std::string_view text) : text_(text) {}

  // The text must be exactly one element, with nothing but whitespace around it.
  shell::Result<XmlElement> Document() {
    SkipSpace();
    auto root = Element(0);
    if (!root) return root;
    SkipSpace();
    if (pos_ != text_.size()) return Error("content after the root element");
    return root;
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  static bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
  }

  shell::Error Error(const std::string& what) const {
    return shell::Error{"XML: " + what + " at offset " + std::to_string(pos_)};
  }
  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }
  // Moves the cursor only on a match, so a caller can try one character after another.
  bool Consume(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Returns an empty string, without moving, where no name character stands; callers treat that as
  // an error.
  std::string Name() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  // Parses one element from its '<' to the end of its closing tag, calling itself for children.
  // The root has depth 0, so 17 levels are accepted.
  shell::Result<XmlElement> Element(int depth) {
    if (depth > 16) return Error("elements nested too deeply");
    if (!Consume('<')) return Error("expected an element");
    if (pos_ < text_.size() && (text_[pos_] == '?' || text_[pos_] == '!')) {
      return Error("declarations, comments and CDATA are not allowed");
    }
    XmlElement element;
    element.name = Name();
    if (element.name.empty()) return Error("expected an element name");
    for (;;) {
      // Remembered to tell whether any whitespace was skipped. '/' and '>' may follow directly,
      // but in a="1"b="2" the second attribute is refused.
      const std::size_t before = pos_;
      SkipSpace();
      if (Consume('/')) {
        if (!Consume('>')) return Error("expected '>'");
        // A self-closing element has no content or end tag, so the second loop is not entered.
        return element;
      }
      if (Consume('>')) break;
      if (pos_ == before) return Error("expected whitespace before an attribute");
      std::string name = Name();
      if (name.empty()) return Error("expected an attribute name");
      for (const auto& [existing, unused] : element.attributes) {
        if (existing == name) return Error("duplicate attribute " + name);
      }
      SkipSpace();
      if (!Consume('=')) return Error("expected '=' after " + name);
      SkipSpace();
      if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) return Error("expected a quote");
      const char quote = text_[pos_++];
      // Searches for the same quote that opened the value, so the other kind may appear inside it.
      const std::size_t end = text_.find(quote, pos_);
      if (end == std::string_view::npos) return Error("unterminated attribute value");
      std::string value(text_.substr(pos_, end - pos_));
      // Entities are not expanded, so '&' is refused instead of being passed on undecoded.
      if (value.find_first_of("<&") != std::string::npos) return Error("'<' or '&' in an attribute value");
      pos_ = end + 1;
      element.attributes.emplace_back(std::move(name), std::move(value));
    }
    // Content: only whitespace and child elements, then the end tag.
    for (;;) {
      SkipSpace();
      // Tested before the child case, because a child also starts with '<'.
      if (pos_ + 1 < text_.size() && text_[pos_] == '<' && text_[pos_ + 1] == '/') {
        pos_ += 2;
        if (Name() != element.name) return Error("end tag does not match <" + element.name + ">");
        SkipSpace();
        if (!Consume('>')) return Error("expected '>'");
        return element;
      }
      if (pos_ >= text_.size()) return Error("unterminated element <" + element.name + ">");
      if (text_[pos_] != '<') return Error("text content is not allowed");
      auto child = Element(depth + 1);
      if (!child) return child;
      element.children.push_back(std::move(child.value()));
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

// Reads a 6-byte header and then one 16-byte entry per image. Each entry gives its image's size
// and its offset from the start of the file.
shell::Result<std::vector<IcoImage>> ParseIcoFile(Bytes ico) {
  const auto reserved = ReadLe<std::uint16_t>(ico, 0);
  const auto type = ReadLe<std::uint16_t>(ico, 2);
  const auto count = ReadLe<std::uint16_t>(ico, 4);
  if (!reserved || !type || !count) return Fail("truncated icon directory");
  if (*reserved != 0 || *type != 1) return Fail("not an icon directory (reserved/type fields)");
  std::vector<IcoImage> images;
  for (std::uint16_t i = 0; i < *count; ++i) {
    const auto entry = Slice(ico, 6 + 16 * std::size_t{i}, 16);
    if (!entry) return Fail("truncated icon directory");
    IcoImage image;
    // The size bytes are kept as stored; in this format 0 stands for 256.
    image.width = (*entry)[0];
    image.height = (*entry)[1];
    image.colour_count = (*entry)[2];
    image.reserved = (*entry)[3];
    image.planes = *ReadLe<std::uint16_t>(*entry, 4);
    image.bit_count = *ReadLe<std::uint16_t>(*entry, 6);
    image.bytes_in_res = *ReadLe<std::uint32_t>(*entry, 8);
    image.offset = *ReadLe<std::uint32_t>(*entry, 12);
    const auto data = Slice(ico, image.offset, image.bytes_in_res);
    if (!data) return Fail("image " + std::to_string(i + 1) + " runs past the end of the file");
    image.data = *data;
    images.push_back(image);
  }
  return images;
}

shell::Result<GroupIconDirectory> ParseGroupIcon(Bytes resource) {
  const auto reserved = ReadLe<std::uint16_t>(resource, 0);
  const auto type = ReadLe<std::uint16_t>(resource, 2);
  const auto count = ReadLe<std::uint16_t>(resource, 4);
  if (!reserved || !type || !count) return Fail("truncated group icon directory");
  // The size must match exactly, neither short nor long: three entries need 6 + 14 * 3 = 48 bytes.
  // This also makes the reads in the loop valid.
  if (resource.size() != 6 + 14 * std::size_t{*count}) {
    return Fail("group icon directory is " + std::to_string(resource.size()) + " bytes for " +
                std::to_string(*count) + " entries");
  }
  GroupIconDirectory group{*reserved, *type, {}};
  for (std::uint16_t i = 0; i < *count; ++i) {
    const Bytes entry = resource.subspan(6 + 14 * std::size_t{i}, 14);
    // Fills the entry by position, so this order must agree with the fields' declaration. The last
    // value is 16 bits wide, where an icon file's entry has a 32-bit offset, hence 14 bytes
    // instead of 16.
    group.entries.push_back({entry[0], entry[1], entry[2], entry[3], *ReadLe<std::uint16_t>(entry, 4),
                             *ReadLe<std::uint16_t>(entry, 6), *ReadLe<std::uint32_t>(entry, 8),
                             *ReadLe<std::uint16_t>(entry, 12)});
  }
  return group;
}

// Decodes the value as little-endian UTF-16 up to the first zero unit or the end. The bytes 41 00
// give 'A', and an odd last byte is ignored.
std::u16string VersionNode::Text() const {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
    const auto unit = static_cast<char16_t>(value[i] | (value[i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

shell::Result<VersionNode> ParseVersionInfo(Bytes resource) {
  auto root = ParseVersionNode(resource, 0, 0);
  if (!root) return root;
  // Parsing has succeeded, so this read cannot fail. With a length of 858, a resource of up to 860
  // bytes is accepted and one of 861 is not.
  const std::size_t length = *ReadLe<std::uint16_t>(resource, 0);
  // The resource may carry the root's final padding, nothing more.
  if (resource.size() > AlignUp4(length)) {
    return Fail(std::to_string(resource.size() - length) + " bytes follow the version tree");
  }
  return root;
}

shell::Result<XmlElement> ParseSimpleXml(std::string_view text) { return XmlParser(text).Document(); }

}  // namespace velmor::resources
