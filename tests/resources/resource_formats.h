#pragma once
// Readers of the resource formats inside Velmor.exe and icons/icon.ico: icon
// directories, the version-information tree and the application manifest.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/result.h"
#include "tests/resources/byte_reader.h"

namespace velmor::resources {

// One image of an .ico file (ICONDIRENTRY plus its bytes).
struct IcoImage {
  std::uint8_t width = 0;  // 0 means 256
  std::uint8_t height = 0;
  std::uint8_t colour_count = 0;
  std::uint8_t reserved = 0;
  std::uint16_t planes = 0;
  std::uint16_t bit_count = 0;
  std::uint32_t bytes_in_res = 0;
  std::uint32_t offset = 0;
  Bytes data;
};

// Checks the ICONDIR (reserved 0, type 1) and returns the images in order.
shell::Result<std::vector<IcoImage>> ParseIcoFile(Bytes ico);

// One entry of an RT_GROUP_ICON resource (GRPICONDIRENTRY, 14 bytes).
struct GroupIconEntry {
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  std::uint8_t colour_count = 0;
  std::uint8_t reserved = 0;
  std::uint16_t planes = 0;
  std::uint16_t bit_count = 0;
  std::uint32_t bytes_in_res = 0;
  std::uint16_t id = 0;
};

struct GroupIconDirectory {
  std::uint16_t reserved = 0;
  std::uint16_t type = 0;
  std::vector<GroupIconEntry> entries;
};

// The resource must be exactly the header plus its entries.
shell::Result<GroupIconDirectory> ParseGroupIcon(Bytes resource);

// A node of a VS_VERSIONINFO tree: VS_VERSIONINFO itself, StringFileInfo,
// StringTable, String, VarFileInfo or Var.
struct VersionNode {
  std::u16string key;
  std::uint16_t type = 0;          // 1 text, 0 binary
  std::uint16_t value_length = 0;  // in words for text, in bytes for binary
  std::vector<std::uint8_t> value;
  std::vector<VersionNode> children;

  // The text of a text value, without its terminating NUL.
  std::u16string Text() const;
};

// Parses a version resource; every node must fill its declared length
// exactly, with children on 32-bit boundaries.
shell::Result<VersionNode> ParseVersionInfo(Bytes resource);

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // in document order
  std::vector<XmlElement> children;
};

// Parses the small XML subset a manifest needs: elements, attributes in
// double or single quotes, and whitespace between elements. Declarations,
// comments, text, references and anything else are errors.
shell::Result<XmlElement> ParseSimpleXml(std::string_view text);

}  // namespace velmor::resources
