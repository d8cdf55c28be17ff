#pragma once
// A reader of PE32+ executables: headers, sections, imports and the resource
// tree. Portable (no Windows headers), so the Windows build's output can be
// checked from the native test run.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/result.h"
#include "tests/resources/byte_reader.h"

namespace velmor::resources {

inline constexpr std::uint16_t kMachineAmd64 = 0x8664;
inline constexpr std::uint16_t kPe32PlusMagic = 0x20B;
inline constexpr std::uint16_t kSubsystemWindowsGui = 2;

inline constexpr std::uint32_t kRtIcon = 3;
inline constexpr std::uint32_t kRtGroupIcon = 14;
inline constexpr std::uint32_t kRtVersion = 16;
inline constexpr std::uint32_t kRtManifest = 24;

struct Section {
  std::string name;
  std::uint32_t virtual_address = 0;
  std::uint32_t virtual_size = 0;
  std::uint32_t raw_offset = 0;
  std::uint32_t raw_size = 0;
};

struct ImportedDll {
  std::string name;
  bool delay_loaded = false;
  std::vector<std::string> functions;  // imported by name
  std::vector<std::uint16_t> ordinals;  // imported by ordinal
};

// A level of the resource tree is keyed by a number or by a UTF-16 name.
struct ResourceKey {
  std::optional<std::uint32_t> id;
  std::u16string name;  // when there is no id

  bool operator==(const ResourceKey&) const = default;
};

struct Resource {
  ResourceKey type;
  ResourceKey name;
  ResourceKey language;
  std::uint32_t code_page = 0;
  std::uint32_t reserved = 0;
  std::vector<std::uint8_t> data;
};

struct PeImage {
  std::uint16_t machine = 0;
  std::uint16_t characteristics = 0;
  std::uint16_t optional_header_magic = 0;
  std::uint16_t subsystem = 0;
  std::uint64_t stack_reserve = 0;
  std::uint64_t stack_commit = 0;
  std::vector<Section> sections;
  std::vector<ImportedDll> imports;  // ordinary ones first, then delay-loaded
  std::vector<Resource> resources;   // in directory order

  // The resource with these numeric ids, if there is exactly one.
  const Resource* FindById(std::uint32_t type, std::uint32_t name) const;
};

// Parses a whole PE32+ file. Anything malformed or out of bounds is an error.
shell::Result<PeImage> ParsePeImage(Bytes file);

// A file's bytes, or an error naming the file.
shell::Result<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path);

}  // namespace velmor::resources
