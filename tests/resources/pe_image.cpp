/*
 * Turns the bytes of a PE32+ file into a PeImage that owns copies of all it holds. Reader parses
 * the headers first, because the section list and directory table they yield are what the import
 * and resource steps need to find anything. Those steps start from RVAs, and MapRva is the one
 * place where an RVA becomes file bytes. The first failure ends the parse, and its message goes
 * back to the caller in place of a partial image. ReadFileBytes stands apart and loads a file into
 * memory.
 */
#include "tests/resources/pe_image.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

namespace velmor::resources {
namespace {

// Offsets within the headers, from the PE/COFF format's public description.
constexpr std::size_t kDosLfanewOffset = 0x3C;
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
// The kOpt offsets count from the start of the optional header and hold for the PE32+ layout only,
// so ParseHeaders checks the magic before using them.
constexpr std::size_t kOptSubsystem = 68;
constexpr std::size_t kOptStackReserve = 72;
constexpr std::size_t kOptStackCommit = 80;
constexpr std::size_t kOptRvaCount = 108;
constexpr std::size_t kOptDataDirectories = 112;
// Indexes into the data directory table. A file may list fewer directories, so each use compares
// the index with the table's size first.
constexpr std::uint32_t kImportDirectory = 1;
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kDelayImportDirectory = 13;
// Import tables end with a zero entry instead of a count; these caps bound how far a table or name
// without its terminator is followed.
constexpr std::size_t kMaxImportDescriptors = 4096;
constexpr std::size_t kMaxImportsPerDll = 65536;
constexpr std::size_t kMaxNameLength = 4096;

shell::Error Fail(std::string message) { return shell::Error{std::move(message)}; }

std::string Hex(std::uint64_t value) {
  // The longest text is "0x", 16 digits and the terminator, 19 bytes, so it fits.
  char text[32];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// Holds the state of one parse. Parse moves the image out at its end, so a Reader serves for a
// single call.
class Reader {
 public:
  explicit Reader(Bytes file) : file_(file) {}

  shell::Result<PeImage> Parse();

 private:
  shell::Result<void> ParseHeaders();
  // The file bytes of [rva, rva + size), which must lie in one section's
  // initialised data.
  std::optional<Bytes> MapRva(std::uint32_t rva, std::uint32_t size) const;
  std::optional<std::string> AsciiAt(std::uint32_t rva) const;
  shell::Result<void> ParseImports();
  shell::Result<void> ParseDelayImports();
  shell::Result<void> ReadImportNames(std::uint32_t table_rva, ImportedDll& dll) const;
  shell::Result<void> ParseResources();
  shell::Result<ResourceKey> ResourceKeyAt(Bytes rsrc, std::uint32_t name_field) const;
  shell::Result<void> WalkResourceDirectory(Bytes rsrc, std::uint32_t offset, int level,
                                            ResourceKey keys[3]);

  struct DataDirectory {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
  };

  // A view, not a copy: the caller's buffer must outlive the Reader, though not the PeImage it
  // returns.
  Bytes file_;
  PeImage image_;
  // In file order, so that a directory's position here is its index.
  std::vector<DataDirectory> directories_;
};

// ParseHeaders has to come first. Ordinary imports come before delay-loaded ones because both
// append to the same list, and PeImage promises that order.
shell::Result<PeImage> Reader::Parse() {
  if (auto headers = ParseHeaders(); !headers) return headers.error();
  if (auto imports = ParseImports(); !imports) return imports.error();
  if (auto delay = ParseDelayImports(); !delay) return delay.error();
  if (auto resources = ParseResources(); !resources) return resources.error();
  // A member is not moved implicitly on return; without std::move the whole image would be copied.
  return std::move(image_);
}

shell::Result<void> Reader::ParseHeaders() {
  // An empty optional compares unequal to any value, so a file too short to hold the signature
  // fails here as well. The bytes 4D 5A read as 0x5A4D in little-endian order.
  if (ReadLe<std::uint16_t>(file_, 0) != 0x5A4D) return Fail("no MZ signature");
  const auto lfanew = ReadLe<std::uint32_t>(file_, kDosLfanewOffset);
  if (!lfanew) return Fail("truncated DOS header");
  if (ReadLe<std::uint32_t>(file_, *lfanew) != 0x00004550) {
    return Fail("no PE signature at " + Hex(*lfanew));
  }
  // Widened before the addition, so that an offset near the top of the 32-bit range cannot wrap
  // round to the start of the file where std::size_t is 64 bits.
  const std::size_t coff = std::size_t{*lfanew} + 4;
  const auto machine = ReadLe<std::uint16_t>(file_, coff);
  const auto section_count = ReadLe<std::uint16_t>(file_, coff + 2);
  const auto optional_size = ReadLe<std::uint16_t>(file_, coff + 16);
  const auto characteristics = ReadLe<std::uint16_t>(file_, coff + 18);
  if (!machine || !section_count || !optional_size || !characteristics) {
    return Fail("truncated COFF header");
  }
  // Machine, characteristics and subsystem are recorded without being judged; a caller that
  // expects certain values compares them itself.
  image_.machine = *machine;
  image_.characteristics = *characteristics;

  const std::size_t optional_offset = coff + kCoffHeaderSize;
  const auto optional = Slice(file_, optional_offset, *optional_size);
  if (!optional) return Fail("truncated optional header");
  const auto magic = ReadLe<std::uint16_t>(*optional, 0);
  if (!magic) return Fail("truncated optional header");
  image_.optional_header_magic = *magic;
  if (*magic != kPe32PlusMagic) return Fail("optional header magic " + Hex(*magic) + " is not PE32+");
  const auto subsystem = ReadLe<std::uint16_t>(*optional, kOptSubsystem);
  const auto reserve = ReadLe<std::uint64_t>(*optional, kOptStackReserve);
  const auto commit = ReadLe<std::uint64_t>(*optional, kOptStackCommit);
  const auto rva_count = ReadLe<std::uint32_t>(*optional, kOptRvaCount);
  if (!subsystem || !reserve || !commit || !rva_count) return Fail("truncated optional header");
  image_.subsystem = *subsystem;
  image_.stack_reserve = *reserve;
  image_.stack_commit = *commit;
  // The count ends at byte 112 and was read successfully, so the subtraction cannot go below zero.
  // A 240-byte header leaves (240 - 112) / 8 = 16 directories. The check also makes the
  // dereferences in the loop below valid.
  if (*rva_count > (optional->size() - kOptDataDirectories) / 8) {
    return Fail("data directories run past the optional header");
  }
  for (std::uint32_t i = 0; i < *rva_count; ++i) {
    directories_.push_back({*ReadLe<std::uint32_t>(*optional, kOptDataDirectories + 8 * i),
                            *ReadLe<std::uint32_t>(*optional, kOptDataDirectories + 8 * i + 4)});
  }

  // The section table follows the optional header's declared size, not the last directory, as the
  // header may be longer than its directories need.
  const std::size_t table = optional_offset + *optional_size;
  for (std::uint16_t i = 0; i < *section_count; ++i) {
    const auto header = Slice(file_, table + kSectionHeaderSize * i, kSectionHeaderSize);
    if (!header) return Fail("truncated section table");
    Section section;
    const auto name = header->first(8);
    // Names shorter than eight bytes are padded with zeros, while a name of exactly eight has no
    // terminator. In that case find returns the end and all eight are kept.
    section.name.assign(name.begin(), std::find(name.begin(), name.end(), 0));
    section.virtual_size = *ReadLe<std::uint32_t>(*header, 8);
    section.virtual_address = *ReadLe<std::uint32_t>(*header, 12);
    section.raw_size = *ReadLe<std::uint32_t>(*header, 16);
    section.raw_offset = *ReadLe<std::uint32_t>(*header, 20);
    // MapRva relies on this: any range within a section's raw data is then known to be inside the
    // file.
    if (!Slice(file_, section.raw_offset, section.raw_size)) {
      return Fail("section " + section.name + " runs past the end of the file");
    }
    image_.sections.push_back(std::move(section));
  }
  return {};
}

std::optional<Bytes> Reader::MapRva(std::uint32_t rva, std::uint32_t size) const {
  for (const Section& section : image_.sections) {
    // Past the raw data a section is zero-filled memory, which no structure
    // we read may rely on.
    const std::uint32_t extent =
        section.virtual_size == 0 ? section.raw_size : std::min(section.virtual_size, section.raw_size);
    // The order of the two tests matters, since the subtraction is only meaningful once rva is at
    // or above the section's start. With a section at 0x1000 whose raw data begins at 0x400, RVA
    // 0x1010 gives start 0x10 and file offset 0x410.
    if (rva < section.virtual_address || rva - section.virtual_address >= extent) continue;
    const std::uint32_t start = rva - section.virtual_address;
    // Compared by subtraction because start + size could overflow. A range that begins in this
    // section but does not fit ends the search; it is not continued in another section.
    if (size > extent - start) return std::nullopt;
    return file_.subspan(section.raw_offset + start, size);
  }
  return std::nullopt;
}

// Reads up to a zero byte, which must be among the first kMaxNameLength bytes. The bytes are taken
// as they are, with no check that they are ASCII, and a zero at once gives an empty string rather
// than an error.
std::optional<std::string> Reader::AsciiAt(std::uint32_t rva) const {
  std::string text;
  for (std::uint32_t i = 0; i < kMaxNameLength; ++i) {
    // The length is not known beforehand, so each byte is mapped by itself; asking for a fixed
    // block would fail for a short name near the end of a section.
    const auto byte = MapRva(rva + i, 1);
    if (!byte) return std::nullopt;
    if ((*byte)[0] == 0) return text;
    text.push_back(static_cast<char>((*byte)[0]));
  }
  return std::nullopt;
}

// Appends to `dll` the entries of a zero-terminated table of 64-bit slots. The ordinary and the
// delay import tables share this form, so both parsers use it. dll.name must be set already, as
// the errors quote it.
shell::Result<void> Reader::ReadImportNames(std::uint32_t table_rva, ImportedDll& dll) const {
  for (std::size_t i = 0;; ++i) {
    if (i == kMaxImportsPerDll) return Fail("import table of " + dll.name + " has no end");
    const auto slot = MapRva(static_cast<std::uint32_t>(table_rva + 8 * i), 8);
    if (!slot) return Fail("import table of " + dll.name + " is outside the sections");
    const std::uint64_t entry = *ReadLe<std::uint64_t>(*slot, 0);
    if (entry == 0) return {};
    // The top bit marks an import by ordinal, held in the low 16 bits: 0x8000000000000010 is
    // ordinal 16. Otherwise the low 31 bits are the RVA of a hint and name.
    if (entry & (std::uint64_t{1} << 63)) {
      dll.ordinals.push_back(static_cast<std::uint16_t>(entry & 0xFFFF));
      continue;
    }
    // A hint (2 bytes), then the name.
    const auto name = AsciiAt(static_cast<std::uint32_t>(entry & 0x7FFFFFFF) + 2);
    if (!name) return Fail("unreadable import name in " + dll.name);
    dll.functions.push_back(*name);
  }
}

// A missing directory or a zero RVA means no imports and is a success. The directory's size is not
// consulted; the list runs to its zero descriptor.
shell::Result<void> Reader::ParseImports() {
  if (directories_.size() <= kImportDirectory || directories_[kImportDirectory].rva == 0) return {};
  const std::uint32_t base = directories_[kImportDirectory].rva;
  for (std::size_t i = 0;; ++i) {
    if (i == kMaxImportDescriptors) return Fail("import directory has no end");
    const auto descriptor = MapRva(static_cast<std::uint32_t>(base + 20 * i), 20);
    if (!descriptor) return Fail("import directory is outside the sections");
    const std::uint32_t lookup = *ReadLe<std::uint32_t>(*descriptor, 0);
    const std::uint32_t name_rva = *ReadLe<std::uint32_t>(*descriptor, 12);
    const std::uint32_t address_table = *ReadLe<std::uint32_t>(*descriptor, 16);
    if (lookup == 0 && name_rva == 0 && address_table == 0) return {};
    ImportedDll dll;
    const auto name = AsciiAt(name_rva);
    if (!name) return Fail("unreadable imported DLL name");
    dll.name = *name;
    // The lookup table may be absent. In a file on disk the address table holds the same entries,
    // as the loader has not yet overwritten them with addresses.
    if (auto names = ReadImportNames(lookup != 0 ? lookup : address_table, dll); !names) {
      return names.error();
    }
    image_.imports.push_back(std::move(dll));
  }
}

shell::Result<void> Reader::ParseDelayImports() {
  if (directories_.size() <= kDelayImportDirectory || directories_[kDelayImportDirectory].rva == 0) {
    return {};
  }
  const std::uint32_t base = directories_[kDelayImportDirectory].rva;
  for (std::size_t i = 0;; ++i) {
    if (i == kMaxImportDescriptors) return Fail("delay import directory has no end");
    const auto descriptor = MapRva(static_cast<std::uint32_t>(base + 32 * i), 32);
    if (!descriptor) return Fail("delay import directory is outside the sections");
    const std::uint32_t name_rva = *ReadLe<std::uint32_t>(*descriptor, 4);
    const std::uint32_t name_table = *ReadLe<std::uint32_t>(*descriptor, 16);
    // Here a zero name alone ends the list, whereas ParseImports wants three zero fields.
    if (name_rva == 0) return {};
    ImportedDll dll;
    dll.delay_loaded = true;
    const auto name = AsciiAt(name_rva);
    if (!name) return Fail("unreadable delay-loaded DLL name");
    dll.name = *name;
    if (auto names = ReadImportNames(name_table, dll); !names) return names.error();
    image_.imports.push_back(std::move(dll));
  }
}

shell::Result<ResourceKey> Reader::ResourceKeyAt(Bytes rsrc, std::uint32_t name_field) const {
  // With the top bit clear the field is the number itself; with it set, the other 31 bits are an
  // offset from the start of the resource directory.
  if ((name_field & 0x80000000u) == 0) return ResourceKey{name_field, {}};
  // A counted UTF-16 string inside the resource section.
  const std::uint32_t offset = name_field & 0x7FFFFFFFu;
  const auto length = ReadLe<std::uint16_t>(rsrc, offset);
  // The length counts UTF-16 units, so a length of 4 needs 8 bytes after the 2-byte count. Once
  // this passes, the reads in the loop cannot fail.
  if (!length || !Slice(rsrc, offset + 2, std::size_t{*length} * 2)) {
    return Fail("resource name at " + Hex(offset) + " is outside the resource directory");
  }
  ResourceKey key;
  for (std::uint16_t i = 0; i < *length; ++i) {
    key.name.push_back(static_cast<char16_t>(*ReadLe<std::uint16_t>(rsrc, offset + 2 + 2 * i)));
  }
  return key;
}

// Visits one directory and, through recursion, those below it. `keys` is the path to the current
// entry, one slot per level, shared by the whole walk. Offsets are relative to `rsrc`.
shell::Result<void> Reader::WalkResourceDirectory(Bytes rsrc, std::uint32_t offset, int level,
                                                  ResourceKey keys[3]) {
  static constexpr const char* kLevelNames[] = {"type", "name", "language"};
  const auto named = ReadLe<std::uint16_t>(rsrc, offset + 12);
  const auto numbered = ReadLe<std::uint16_t>(rsrc, offset + 14);
  if (!named || !numbered) return Fail("resource directory at " + Hex(offset) + " is truncated");
  const std::size_t count = std::size_t{*named} + *numbered;
  // Entries of 8 bytes follow the 16-byte directory header, named ones before numbered ones.
  // Checking them all at once lets the loop dereference its reads.
  if (!Slice(rsrc, offset + 16, 8 * count)) {
    return Fail(std::string("resource ") + kLevelNames[level] + " directory at " + Hex(offset) +
                " has more entries than fit");
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t name_field = *ReadLe<std::uint32_t>(rsrc, offset + 16 + 8 * i);
    const std::uint32_t target = *ReadLe<std::uint32_t>(rsrc, offset + 16 + 8 * i + 4);
    auto key = ResourceKeyAt(rsrc, name_field);
    if (!key) return key.error();
    // Overwrites only this level's slot; the slots above still name the parents.
    keys[level] = std::move(key.value());
    // The top bit of the target tells a subdirectory from a data entry. Since the check below
    // refuses a directory at level 2, recursion stays within kLevelNames and `keys`, and a
    // directory that points back at itself ends in an error.
    const bool is_directory = (target & 0x80000000u) != 0;
    // Exactly three levels: type, name, language; the last points at data.
    if (is_directory != (level < 2)) {
      return Fail(std::string("resource ") + kLevelNames[level] + " entry " + std::to_string(i) +
                  (is_directory ? " points at a directory below the language level"
                                : " points at data above the language level"));
    }
    if (is_directory) {
      if (auto walked = WalkResourceDirectory(rsrc, target & 0x7FFFFFFFu, level + 1, keys); !walked) {
        return walked.error();
      }
      continue;
    }
    const auto entry = Slice(rsrc, target, 16);
    if (!entry) return Fail("resource data entry at " + Hex(target) + " is outside the resource directory");
    const std::uint32_t data_rva = *ReadLe<std::uint32_t>(*entry, 0);
    const std::uint32_t data_size = *ReadLe<std::uint32_t>(*entry, 4);
    // Unlike the other positions in the tree, this one is an RVA, so it is looked up in the
    // sections and may lie outside `rsrc`.
    const auto data = MapRva(data_rva, data_size);
    if (!data) return Fail("resource data at RVA " + Hex(data_rva) + " is outside the sections");
    Resource resource;
    // Copied, not moved, because the following entries still need the parents' keys.
    resource.type = keys[0];
    resource.name = keys[1];
    resource.language = keys[2];
    resource.code_page = *ReadLe<std::uint32_t>(*entry, 8);
    resource.reserved = *ReadLe<std::uint32_t>(*entry, 12);
    resource.data.assign(data->begin(), data->end());
    image_.resources.push_back(std::move(resource));
  }
  return {};
}

shell::Result<void> Reader::ParseResources() {
  if (directories_.size() <= kResourceDirectory || directories_[kResourceDirectory].rva == 0) return {};
  const auto [rva, size] = directories_[kResourceDirectory];
  const auto rsrc = MapRva(rva, size);
  if (!rsrc) return Fail("resource directory is outside the sections");
  ResourceKey keys[3];
  return WalkResourceDirectory(*rsrc, 0, 0, keys);
}

}  // namespace

const Resource* PeImage::FindById(std::uint32_t type, std::uint32_t name) const {
  const Resource* found = nullptr;
  for (const Resource& resource : resources) {
    if (resource.type.id == type && resource.name.id == name) {
      // A second match, such as the same type and name in another language, gives null just as no
      // match does. Named resources have no id and so never match.
      if (found != nullptr) return nullptr;
      found = &resource;
    }
  }
  return found;
}

shell::Result<PeImage> ParsePeImage(Bytes file) { return Reader(file).Parse(); }

shell::Result<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return shell::Error{"cannot open " + path};
  // The extra parentheses keep this from being read as a function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return shell::Error{"cannot read " + path};
  return bytes;
}

}  // namespace velmor::resources
