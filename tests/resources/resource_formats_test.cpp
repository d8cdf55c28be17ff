// Tests of the readers behind the Velmor.exe resource test, on small built
// fixtures, plus the checks of icons/icon.ico and the window icon table that
// need no Windows build.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "icons/default_window_icon.h"
#include "tests/resources/pe_image.h"
#include "tests/resources/png_image.h"
#include "tests/resources/resource_formats.h"
#include "tests/resources/system_dlls.h"

namespace velmor::resources {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// Writes the low size bytes of value in little-endian order, first growing out with zeros when it
// is too short. Put(out, 4, 0x1234, 2) stores 0x34 at offset 4 and 0x12 at offset 5. Existing
// bytes are overwritten in place, so fields can be filled in any order; bits above the given size
// are dropped without a check.
void Put(ByteVector& out, std::size_t offset, std::uint64_t value, int size) {
  if (out.size() < offset + size) out.resize(offset + size);
  for (int i = 0; i < size; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void Put16(ByteVector& out, std::size_t offset, std::uint64_t value) { Put(out, offset, value, 2); }
void Put32(ByteVector& out, std::size_t offset, std::uint64_t value) { Put(out, offset, value, 4); }
void Put64(ByteVector& out, std::size_t offset, std::uint64_t value) { Put(out, offset, value, 8); }
// Copies over what is there and grows the buffer only if needed. With empty bytes it still grows
// out to offset, which keeps the position of an empty resource inside the buffer.
void PutBytes(ByteVector& out, std::size_t offset, const ByteVector& bytes) {
  if (out.size() < offset + bytes.size()) out.resize(offset + bytes.size());
  std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
}
// Adds the terminating NUL after the text, so the string takes text.size() + 1 bytes and callers
// have to move their position by that much.
void PutString(ByteVector& out, std::size_t offset, const std::string& text) {
  PutBytes(out, offset, ByteVector(text.begin(), text.end()));
  Put(out, offset + text.size(), 0, 1);
}
// Rounds up to a multiple of to, which must not be zero: Align(13, 8) is 20 / 8 * 8 = 16, and a
// value that is already a multiple, such as Align(16, 8), stays as it is.
std::size_t Align(std::size_t value, std::size_t to) { return (value + to - 1) / to * to; }

// ---------------------------------------------------------------------------
// A minimal PE32+ file: headers, then one section at RVA 0x1000 (file offset
// 0x200) holding a resource tree followed by import tables.

constexpr std::uint32_t kSectionRva = 0x1000;
// A byte at offset n of the section buffer ends up at file offset 0x200 + n and at RVA 0x1000 + n.
// The layout functions work with n and add one base or the other as each field requires.
constexpr std::size_t kSectionFileOffset = 0x200;
constexpr std::size_t kLfanew = 0x40;
// The PE signature takes 4 bytes and the COFF header 20, which puts the optional header at 0x40 +
// 24 = 0x58.
constexpr std::size_t kOptionalHeader = kLfanew + 24;
// 240 is the size of a PE32+ optional header with 16 data directories: 112 fixed bytes plus 16 *
// 8. The table starts at 0x148 and its single 40-byte header ends at 0x170, well before the
// section data at 0x200.
constexpr std::size_t kSectionTable = kOptionalHeader + 240;

// One leaf of the resource tree. The three keys are the path to it through the type, name and
// language levels.
struct FakeResource {
  ResourceKey type, name, language;
  std::uint32_t code_page = 0;
  ByteVector data;
};

// One DLL with the functions taken by name and by ordinal. In its lookup table the named ones come
// first, then the ordinals.
struct FakeImport {
  std::string dll;
  std::vector<std::string> functions;
  std::vector<std::uint16_t> ordinals;
  bool delay_loaded = false;
};

// File offsets of structures that tests damage.
struct Layout {
  // While the section is being laid out the directory and data entry offsets count from the
  // section's start; Build adds kSectionFileOffset to them at the end, so callers get offsets into
  // the finished file.
  std::size_t root_directory = 0;
  std::size_t first_type_directory = 0;
  std::size_t first_data_entry = 0;
  std::size_t first_import_descriptor = 0;
  std::size_t section_header = 0;
};

// Turns lists of resources and imports into the bytes of a PE file that ParsePeImage can read. The
// public fields are the input; Build is const and keeps its working state in locals, so one
// builder can be changed and built again.
class PeBuilder {
 public:
  // The defaults are the values of a 64-bit GUI program. Changing magic changes only the stored
  // number: the headers keep their PE32+ layout.
  std::uint16_t machine = 0x8664;
  std::uint16_t magic = 0x20B;
  std::uint16_t subsystem = 2;
  std::uint64_t stack_reserve = 0x100000;
  std::uint64_t stack_commit = 0x1000;
  std::vector<FakeResource> resources;  // grouped by type, then name; named keys first
  std::vector<FakeImport> imports;

  // Lays out the section first, because the data directories and the section header need its
  // offsets and sizes, then writes the headers and joins the two. Pass a layout to learn where the
  // structures landed that a test wants to damage.
  ByteVector Build(Layout* layout = nullptr) const {
    Layout where;
    ByteVector section;
    const std::size_t resource_size = LayOutResources(section, where);
    // The import tables hold 64-bit slots, hence the multiple of 8. The resource tree starts at
    // offset 0 of the section and the imports follow it.
    const std::size_t import_start = Align(section.size(), 8);
    const auto [import_size, delay_start, delay_size] = LayOutImports(section, import_start);
    section.resize(Align(section.size(), 16));

    // Starts with 0x200 zero bytes, so each header field not written below reads as 0. The writes
    // all stay inside this area and leave its size alone, which is what puts the section at 0x200
    // when it is appended.
    ByteVector file(kSectionFileOffset);
    Put16(file, 0, 0x5A4D);
    Put32(file, 0x3C, kLfanew);
    Put32(file, kLfanew, 0x00004550);
    Put16(file, kLfanew + 4, machine);
    Put16(file, kLfanew + 6, 1);  // sections
    Put16(file, kLfanew + 20, 240);
    Put16(file, kLfanew + 22, 0x22);
    Put16(file, kOptionalHeader, magic);
    Put16(file, kOptionalHeader + 68, subsystem);
    Put64(file, kOptionalHeader + 72, stack_reserve);
    Put64(file, kOptionalHeader + 80, stack_commit);
    Put32(file, kOptionalHeader + 108, 16);
    // Fills one 8-byte data directory entry, an RVA and a size. An empty table keeps its zero
    // entry, the usual way to say that an image has no such directory; without the early return
    // its RVA would point at unrelated bytes.
    const auto directory = [&](int index, std::size_t start, std::size_t size) {
      if (size == 0) return;
      Put32(file, kOptionalHeader + 112 + 8 * index, kSectionRva + start);
      Put32(file, kOptionalHeader + 112 + 8 * index + 4, size);
    };
    // Indexes 1, 2 and 13 are the PE slots for imports, resources and delay-loaded imports.
    directory(1, import_start, import_size);
    directory(2, 0, resource_size);
    directory(13, delay_start, delay_size);
    PutString(file, kSectionTable, ".rdata");
    // Virtual and raw size are equal, so all of the section's memory is backed by file bytes.
    // DataPastASectionsRawBytesIsNotReadable raises this field alone to break that equality.
    Put32(file, kSectionTable + 8, section.size());  // virtual size
    Put32(file, kSectionTable + 12, kSectionRva);
    Put32(file, kSectionTable + 16, section.size());  // raw size
    Put32(file, kSectionTable + 20, kSectionFileOffset);
    file.insert(file.end(), section.begin(), section.end());

    where.root_directory += kSectionFileOffset;
    where.first_type_directory += kSectionFileOffset;
    where.first_data_entry += kSectionFileOffset;
    where.first_import_descriptor = kSectionFileOffset + import_start;
    where.section_header = kSectionTable;
    if (layout != nullptr) *layout = where;
    return file;
  }

 private:
  // The three node types mirror the three levels of the tree. A leaf keeps the index of its
  // resource, which also selects the data entry and the data bytes written for it.
  struct Leaf {
    ResourceKey key;
    std::size_t resource = 0;
  };
  struct NameNode {
    ResourceKey key;
    std::vector<Leaf> languages;
  };
  struct TypeNode {
    ResourceKey key;
    std::vector<NameNode> names;
  };

  // Works in two passes: the first groups the resources and fixes the position of each directory,
  // the second writes them, since a parent has to store the offsets of children that come later.
  // Returns the end of the tree, which is also its size because it starts at offset 0.
  std::size_t LayOutResources(ByteVector& out, Layout& where) const {
    if (resources.empty()) return 0;
    std::vector<TypeNode> types;
    for (std::size_t i = 0; i < resources.size(); ++i) {
      const FakeResource& r = resources[i];
      // Only the last group is compared, so the input must already be grouped. The sequence type
      // 3, type 24, type 3 would produce two separate directories for type 3.
      if (types.empty() || !(types.back().key == r.type)) types.push_back({r.type, {}});
      auto& names = types.back().names;
      if (names.empty() || !(names.back().key == r.name)) names.push_back({r.name, {}});
      names.back().languages.push_back({r.language, i});
    }
    // Directories, then data entries, then strings, then data.
    std::size_t pos = 16 + 8 * types.size();
    // Directories go level by level: 16 bytes of header plus 8 per entry. For SampleImage the root
    // takes 16 + 8 * 3 = 40 bytes, the type directories start at 40, 64 and 96, and the name
    // directories at 120, 144, 168 and 200.
    std::vector<std::size_t> type_dirs, name_dirs;
    for (const TypeNode& type : types) {
      type_dirs.push_back(pos);
      pos += 16 + 8 * type.names.size();
    }
    for (const TypeNode& type : types) {
      for (const NameNode& name : type.names) {
        name_dirs.push_back(pos);
        pos += 16 + 8 * name.languages.size();
      }
    }
    // One 16-byte data entry per resource, in the order of the resources list. In SampleImage they
    // start at 224, and the strings follow at 224 + 16 * 5 = 304.
    const std::size_t data_entries = pos;
    pos += 16 * resources.size();
    std::size_t strings = pos;
    std::size_t data = 0;  // placed once the strings are known

    // Returns the first field of a directory entry. An id is stored as it is; a name is written to
    // the string area as a 16-bit length and UTF-16 units without a NUL, and its offset is
    // returned with the high bit set. FONTS at 304 gives 0x80000130. Each call for a name uses up
    // string space, so call it once per entry.
    const auto key_field = [&](const ResourceKey& key) -> std::uint32_t {
      if (key.id) return *key.id;
      const std::size_t at = strings;
      Put16(out, at, key.name.size());
      for (std::size_t i = 0; i < key.name.size(); ++i) Put16(out, at + 2 + 2 * i, key.name[i]);
      strings = Align(at + 2 + 2 * key.name.size(), 2);
      return static_cast<std::uint32_t>(0x80000000u | at);
    };
    // Writes the two entry counts of a directory header, named keys at offset 12 and ids at 14.
    // Readers tell the groups apart by position, which is why named keys have to come first in the
    // resources list. The other header fields stay 0.
    const auto directory = [&](std::size_t at, const auto& children) {
      std::size_t named = 0;
      for (const auto& child : children) named += child.key.id ? 0 : 1;
      Put16(out, at + 12, named);
      Put16(out, at + 14, children.size() - named);
    };

    directory(0, types);
    // Counts names across all types, because name_dirs is one flat list filled in the same nested
    // order. Resetting it for each type would link later types to the wrong directories.
    std::size_t name_index = 0;
    for (std::size_t t = 0; t < types.size(); ++t) {
      Put32(out, 16 + 8 * t, key_field(types[t].key));
      // The high bit marks the target as a subdirectory. Offsets in the tree count from the root
      // directory, not from the image base.
      Put32(out, 16 + 8 * t + 4, 0x80000000u | type_dirs[t]);
      directory(type_dirs[t], types[t].names);
      for (std::size_t n = 0; n < types[t].names.size(); ++n, ++name_index) {
        const NameNode& name = types[t].names[n];
        Put32(out, type_dirs[t] + 16 + 8 * n, key_field(name.key));
        Put32(out, type_dirs[t] + 16 + 8 * n + 4, 0x80000000u | name_dirs[name_index]);
        directory(name_dirs[name_index], name.languages);
        for (std::size_t l = 0; l < name.languages.size(); ++l) {
          Put32(out, name_dirs[name_index] + 16 + 8 * l, key_field(name.languages[l].key));
          // Here the high bit stays clear, which makes the target a data entry and ends the path
          // at the language level.
          Put32(out, name_dirs[name_index] + 16 + 8 * l + 4, data_entries + 16 * name.languages[l].resource);
        }
      }
    }
    // The data can only be placed now: key_field has moved strings past the last name. In
    // SampleImage the names end at 324, so the data starts at 328.
    data = Align(strings, 8);
    for (std::size_t i = 0; i < resources.size(); ++i) {
      const std::size_t entry = data_entries + 16 * i;
      // Unlike the offsets inside the tree, a data entry holds an RVA, so the section's base is
      // added.
      Put32(out, entry, kSectionRva + data);
      Put32(out, entry + 4, resources[i].data.size());
      Put32(out, entry + 8, resources[i].code_page);
      PutBytes(out, data, resources[i].data);
      data = Align(data + resources[i].data.size(), 8);
    }
    // Pads the buffer to the aligned end of the last resource, so that its size matches the value
    // returned.
    out.resize(data);
    where.root_directory = 0;
    where.first_type_directory = type_dirs.front();
    where.first_data_entry = data_entries;
    return data;
  }

  // Returns {size of the import directory, start and size of the delay one}.
  std::array<std::size_t, 3> LayOutImports(ByteVector& out, std::size_t start) const {
    // Plain and delay-loaded DLLs have separate descriptor arrays, each keeping the order of the
    // imports list. SampleImage lists its delay-loaded DLL last, so its list order is also the
    // order in which the parsed imports are checked.
    std::vector<const FakeImport*> plain, delayed;
    for (const FakeImport& dll : imports) (dll.delay_loaded ? delayed : plain).push_back(&dll);
    // The extra descriptor stays all zero and ends the array. Two plain DLLs take 20 * 3 = 60
    // bytes; a delay-loaded descriptor has 32 bytes instead of 20.
    const std::size_t plain_size = plain.empty() ? 0 : 20 * (plain.size() + 1);
    const std::size_t delay_start = start + plain_size;
    const std::size_t delay_size = delayed.empty() ? 0 : 32 * (delayed.size() + 1);
    // Everything the descriptors point to goes behind both arrays. pos is the next free offset,
    // and the lambda below moves it on for each DLL.
    std::size_t pos = Align(delay_start + delay_size, 8);
    out.resize(pos);

    // Writes one DLL's lookup table, then its function names, then the DLL name, and returns the
    // section offsets of the table and the DLL name for the descriptor.
    const auto tables = [&](const FakeImport& dll) {
      const std::size_t name_table = pos;
      // Reserves all the slots, plus a zero one that ends the table, before any name is written;
      // the names would otherwise land on slots still to be filled.
      pos += 8 * (dll.functions.size() + dll.ordinals.size() + 1);
      std::size_t slot = name_table;
      for (const std::string& function : dll.functions) {
        // An import by name is the RVA of a 16-bit hint followed by the function's name.
        Put64(out, slot, kSectionRva + pos);
        Put16(out, pos, 0);  // hint
        PutString(out, pos + 2, function);
        // The hint takes 2 bytes and the NUL one, hence 3 plus the length, rounded up to an even
        // offset. ExitProcess has 11 letters and takes 14 bytes.
        pos = Align(pos + 3 + function.size(), 2);
        slot += 8;
      }
      for (std::uint16_t ordinal : dll.ordinals) {
        // Bit 63 marks an import by ordinal in PE32+, with the number in the low 16 bits: 345 is
        // stored as 0x8000000000000159.
        Put64(out, slot, (std::uint64_t{1} << 63) | ordinal);
        slot += 8;
      }
      Put64(out, slot, 0);
      const std::size_t name = pos;
      PutString(out, name, dll.dll);
      // Returns to a multiple of 8, because the next DLL's table of 64-bit slots starts here.
      pos = Align(pos + dll.dll.size() + 1, 8);
      return std::pair{name_table, name};
    };
    for (std::size_t i = 0; i < plain.size(); ++i) {
      const auto [table, name] = tables(*plain[i]);
      // Offset 0 is the lookup table, 12 the DLL name and 16 the address table. Both table fields
      // point at the same slots.
      Put32(out, start + 20 * i, kSectionRva + table);
      Put32(out, start + 20 * i + 12, kSectionRva + name);
      Put32(out, start + 20 * i + 16, kSectionRva + table);  // the loader would overwrite a copy
    }
    for (std::size_t i = 0; i < delayed.size(); ++i) {
      const auto [table, name] = tables(*delayed[i]);
      // Attribute 1 says that the descriptor's address fields are RVAs. The name is at offset 4
      // and the name table at 16; the fields not written stay 0.
      Put32(out, delay_start + 32 * i, 1);
      Put32(out, delay_start + 32 * i + 4, kSectionRva + name);
      Put32(out, delay_start + 32 * i + 16, kSectionRva + table);
    }
    out.resize(pos);
    return {plain_size, delay_size == 0 ? 0 : delay_start, delay_size};
  }
};

// Sets the number and leaves the name empty. key_field looks at id first, so a key is written as a
// name only when id is absent, as Named makes it.
ResourceKey Id(std::uint32_t id) { return ResourceKey{id, {}}; }
ResourceKey Named(std::u16string name) { return ResourceKey{std::nullopt, std::move(name)}; }

// Covers the branches of the format in one small file: a named type, a named resource, one name in
// two languages, an import by ordinal and a delay-loaded DLL. Tests index into these lists and
// damage the first entries, so changing the order affects them too.
PeBuilder SampleImage() {
  PeBuilder builder;
  builder.resources = {
      {Named(u"FONTS"), Id(7), Id(0), 1252, {9, 8, 7}},
      {Id(3), Id(1), Id(1033), 0, {1, 2, 3, 4, 5}},
      {Id(3), Id(2), Id(1033), 0, {6}},
      {Id(3), Id(2), Id(1031), 0, {7, 7}},
      {Id(24), Named(u"APP"), Id(1033), 0, {'<', 'a', '/', '>'}},
  };
  builder.imports = {
      {"KERNEL32.dll", {"ExitProcess", "GetLastError"}, {}, false},
      {"COMCTL32.dll", {"TaskDialogIndirect"}, {345}, false},
      {"WebView2Loader.dll", {"CreateCoreWebView2EnvironmentWithOptions"}, {}, true},
  };
  return builder;
}

TEST(PeImage, ReadsHeadersImportsAndResourceTree) {
  PeBuilder builder = SampleImage();
  // These three values differ from the builder's defaults, so the checks below fail if the fields
  // are read from the wrong place.
  builder.subsystem = 3;
  builder.stack_reserve = 0x200000;
  builder.stack_commit = 0x3000;
  const ByteVector file = builder.Build();

  const auto image = ParsePeImage(file);
  ASSERT_TRUE(image.ok()) << image.error().message;
  const PeImage& pe = image.value();
  EXPECT_EQ(pe.machine, kMachineAmd64);
  EXPECT_EQ(pe.optional_header_magic, kPe32PlusMagic);
  EXPECT_EQ(pe.subsystem, 3);
  EXPECT_EQ(pe.stack_reserve, 0x200000u);
  EXPECT_EQ(pe.stack_commit, 0x3000u);
  ASSERT_EQ(pe.sections.size(), 1u);
  EXPECT_EQ(pe.sections[0].name, ".rdata");
  EXPECT_EQ(pe.sections[0].virtual_address, kSectionRva);

  ASSERT_EQ(pe.imports.size(), 3u);
  EXPECT_EQ(pe.imports[0].name, "KERNEL32.dll");
  EXPECT_EQ(pe.imports[0].functions, (std::vector<std::string>{"ExitProcess", "GetLastError"}));
  EXPECT_FALSE(pe.imports[0].delay_loaded);
  EXPECT_EQ(pe.imports[1].name, "COMCTL32.dll");
  EXPECT_EQ(pe.imports[1].functions, std::vector<std::string>{"TaskDialogIndirect"});
  EXPECT_EQ(pe.imports[1].ordinals, std::vector<std::uint16_t>{345});
  EXPECT_EQ(pe.imports[2].name, "WebView2Loader.dll");
  EXPECT_TRUE(pe.imports[2].delay_loaded);
  EXPECT_EQ(pe.imports[2].functions, std::vector<std::string>{"CreateCoreWebView2EnvironmentWithOptions"});

  ASSERT_EQ(pe.resources.size(), builder.resources.size());
  // Compares by index: the parsed list has to follow the order of the entries in the file, even
  // where language 1033 comes before 1031.
  for (std::size_t i = 0; i < builder.resources.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pe.resources[i].type, builder.resources[i].type);
    EXPECT_EQ(pe.resources[i].name, builder.resources[i].name);
    EXPECT_EQ(pe.resources[i].language, builder.resources[i].language);
    EXPECT_EQ(pe.resources[i].code_page, builder.resources[i].code_page);
    EXPECT_EQ(pe.resources[i].data, builder.resources[i].data);
  }
  ASSERT_NE(pe.FindById(3, 1), nullptr);
  EXPECT_EQ(pe.FindById(3, 1)->data, (ByteVector{1, 2, 3, 4, 5}));
  EXPECT_EQ(pe.FindById(3, 2), nullptr) << "two languages: not one resource";
  EXPECT_EQ(pe.FindById(3, 9), nullptr);
}

TEST(PeImage, EveryTruncationIsAnError) {
  const ByteVector file = SampleImage().Build();
  // The whole file has to parse first; otherwise the loop below would pass for a reader that
  // refuses everything.
  ASSERT_TRUE(ParsePeImage(file).ok());
  // The section header claims every byte up to the end of the file, padding included, so even the
  // loss of the last byte contradicts it.
  for (std::size_t size = 0; size < file.size(); ++size) {
    const ByteVector cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(ParsePeImage(cut).ok()) << "accepted the first " << size << " bytes";
  }
}

TEST(PeImage, RejectsDamagedStructures) {
  Layout at;
  const ByteVector good = SampleImage().Build(&at);
  struct Case {
    const char* what;
    // A plain function pointer, so the damage lambdas cannot capture anything; the offsets reach
    // them through the Layout argument.
    void (*damage)(ByteVector&, const Layout&);
    const char* error;
  };
  const Case cases[] = {
      {"MZ", [](ByteVector& f, const Layout&) { f[0] = 'X'; }, "no MZ signature"},
      {"e_lfanew past the end", [](ByteVector& f, const Layout&) { Put32(f, 0x3C, 0x7FFFFFF0); },
       "no PE signature"},
      {"PE signature", [](ByteVector& f, const Layout&) { f[kLfanew + 1] = 'X'; }, "no PE signature"},
      {"PE32 magic", [](ByteVector& f, const Layout&) { Put16(f, kOptionalHeader, 0x10B); }, "is not PE32+"},
      {"optional header size", [](ByteVector& f, const Layout&) { Put16(f, kLfanew + 20, 100); },
       "truncated optional header"},
      {"data directory count", [](ByteVector& f, const Layout&) { Put32(f, kOptionalHeader + 108, 17); },
       "data directories run past the optional header"},
      {"section raw size", [](ByteVector& f, const Layout& l) { Put32(f, l.section_header + 16, 0x10000); },
       "runs past the end of the file"},
      {"resource entry count", [](ByteVector& f, const Layout& l) { Put16(f, l.root_directory + 14, 0x4000); },
       "more entries than fit"},
      {"type entry pointing at data",
       [](ByteVector& f, const Layout& l) { Put32(f, l.root_directory + 16 + 4, 0x100); },
       "points at data above the language level"},
      {"language entry pointing at a directory",
       [](ByteVector& f, const Layout& l) {
         // The first language entry of the first name directory: make it a subdirectory.
         const std::size_t name_dir = kSectionFileOffset +
             (f[l.first_type_directory + 16 + 4] | (f[l.first_type_directory + 16 + 5] << 8));
         // The high bit with offset 0 makes the language entry point back at the root directory.
         // The name directory was found from the low two bytes of the type entry's offset, which
         // are enough for a tree this small and leave out the directory bit in the fourth byte.
         Put32(f, name_dir + 16 + 4, 0x80000000u);
       },
       "points at a directory below the language level"},
      {"resource data RVA", [](ByteVector& f, const Layout& l) { Put32(f, l.first_data_entry, 0x900000); },
       "outside the sections"},
      {"resource data size", [](ByteVector& f, const Layout& l) { Put32(f, l.first_data_entry + 4, 0x100000); },
       "outside the sections"},
      {"resource name offset", [](ByteVector& f, const Layout& l) { Put32(f, l.root_directory + 16, 0x8000FFF0u); },
       "outside the resource directory"},
      {"imported DLL name", [](ByteVector& f, const Layout& l) { Put32(f, l.first_import_descriptor + 12, 0x50); },
       "unreadable imported DLL name"},
      {"import lookup table",
       [](ByteVector& f, const Layout& l) {
         // Both table fields get the bad RVA, so the outcome does not depend on which of the two
         // is read.
         Put32(f, l.first_import_descriptor, 0x7000);
         Put32(f, l.first_import_descriptor + 16, 0x7000);
       },
       "outside the sections"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages its own copy of the good file, so damage does not add up from case to
    // case.
    ByteVector file = good;
    c.damage(file, at);
    const auto image = ParsePeImage(file);
    ASSERT_FALSE(image.ok());
    // Matching the message shows that the file was refused for the intended reason and not for
    // some other effect of the damage.
    EXPECT_NE(image.error().message.find(c.error), std::string::npos) << image.error().message;
  }
}

TEST(PeImage, DataPastASectionsRawBytesIsNotReadable) {
  // The section's memory extends past its file bytes; a resource whose data
  // lies there has no bytes in the file.
  Layout at;
  ByteVector file = SampleImage().Build(&at);
  const std::uint32_t raw_size = *ReadLe<std::uint32_t>(file, at.section_header + 16);
  Put32(file, at.section_header + 8, raw_size + 0x1000);
  // A virtual size larger than the raw size is valid in itself. This check ties the later failure
  // to the moved data entry alone.
  ASSERT_TRUE(ParsePeImage(file).ok());
  // The first byte past the raw data: inside the section's memory, which now reaches 0x1000 bytes
  // further, but with nothing behind it in the file.
  Put32(file, at.first_data_entry, kSectionRva + raw_size);
  Put32(file, at.first_data_entry + 4, 4);
  const auto image = ParsePeImage(file);
  ASSERT_FALSE(image.ok());
  EXPECT_NE(image.error().message.find("outside the sections"), std::string::npos);
}

// ---------------------------------------------------------------------------
// PNG

ByteVector Chunk(const std::string& type, const ByteVector& data) {
  ByteVector out;
  // PNG integers are big-endian, so the highest byte goes first, unlike in Put. The length counts
  // only the data, not the type or the CRC.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(data.size() >> shift));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the four type bytes and the data but not the length, so type must have exactly
  // four characters.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
  // zlib treats a null buffer as a request for the initial value.
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(crc >> shift));
  return out;
}

// The defaults describe the one kind of image the decoder accepts: 8 bits per channel, colour type
// 6 (RGBA), not interlaced. Tests pass other values to get a well-formed header that must be
// refused.
ByteVector Ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t depth = 8, std::uint8_t colour = 6,
                std::uint8_t interlace = 0) {
  ByteVector data;
  for (std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  // The two zeros are the compression and filter methods, for which PNG defines only the value 0.
  data.insert(data.end(), {depth, colour, 0, 0, interlace});
  return Chunk("IHDR", data);
}

ByteVector Compress(const ByteVector& raw) {
  // compressBound gives the worst case; compress2 replaces size with the number of bytes it really
  // wrote, and the buffer is cut to that.
  uLongf size = compressBound(raw.size());
  ByteVector out(size);
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not compile
  // in a function that returns one.
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), raw.size(), 9), Z_OK);
  out.resize(size);
  return out;
}

// Joins the signature and the chunks as given, without checking their order or presence, so that
// tests can build broken files as well.
ByteVector Png(std::initializer_list<ByteVector> chunks) {
  ByteVector out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const ByteVector& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

// A 3x2 image whose bytes make every filter's arithmetic matter (wrap-around,
// the average's rounding, each Paeth choice), and the same rows as each
// filter type stores them.
const ByteVector kPixels = {10, 200, 30, 255, 250, 20, 40, 128, 5,   6,   7,  8,
                            100, 210, 0, 254, 3, 250, 90, 0,  200, 100, 50, 25};
// Each row is its filter type followed by 12 bytes, modulo 256. Sub stores the second pixel's
// green as 20 - 200 = 76; Average stores the second row's first alpha as 254 - (0 + 255) / 2 =
// 127, rounding the half down. Paeth stores the last pixel's blue as 50 - 40 = 10, since of left
// 90, above 7 and upper left 40 the last is nearest to 90 + 7 - 40 = 57.
const ByteVector kFiltered[5] = {
    {0, 10, 200, 30, 255, 250, 20, 40, 128, 5, 6, 7, 8, 0, 100, 210, 0, 254, 3, 250, 90, 0, 200, 100, 50, 25},
    {1, 10, 200, 30, 255, 240, 76, 10, 129, 11, 242, 223, 136, 1, 100, 210, 0, 254, 159, 40, 90, 2, 197, 106, 216, 25},
    {2, 10, 200, 30, 255, 250, 20, 40, 128, 5, 6, 7, 8, 2, 90, 10, 226, 255, 9, 230, 50, 128, 195, 94, 43, 17},
    {3, 10, 200, 30, 255, 245, 176, 25, 1, 136, 252, 243, 200, 3, 95, 110, 241, 127, 84, 135, 70, 65, 196, 228, 2, 21},
    {4, 10, 200, 30, 255, 240, 76, 10, 129, 11, 242, 223, 136, 4, 90, 10, 226, 255, 9, 230, 90, 128, 197, 106, 10, 25},
};

TEST(Png, DecodesEachFilterType) {
  for (int filter = 0; filter < 5; ++filter) {
    SCOPED_TRACE(filter);
    const auto image =
        DecodeRgba8Png(Png({Ihdr(3, 2), Chunk("IDAT", Compress(kFiltered[filter])), Chunk("IEND", {})}));
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image.value().width, 3u);
    EXPECT_EQ(image.value().height, 2u);
    EXPECT_EQ(image.value().pixels, kPixels);
  }
}

TEST(Png, JoinsImageDataSplitOverChunks) {
  // 13 bytes are one stored row: the filter type and three pixels of four bytes. Both rows decode
  // to the same pixels whichever filter they use, so they can be taken from different variants.
  ByteVector mixed(kFiltered[4].begin(), kFiltered[4].begin() + 13);  // Paeth row, then an Average row
  mixed.insert(mixed.end(), kFiltered[3].begin() + 13, kFiltered[3].end());
  const ByteVector data = Compress(mixed);
  // The cut falls inside the zlib stream, so neither part can be inflated alone; the decoder has
  // to join them first.
  const ByteVector first(data.begin(), data.begin() + 5), rest(data.begin() + 5, data.end());
  const ByteVector png = Png({Ihdr(3, 2), Chunk("IDAT", first), Chunk("IDAT", rest), Chunk("IEND", {})});
  const auto image = DecodeRgba8Png(png);
  ASSERT_TRUE(image.ok()) << image.error().message;
  EXPECT_EQ(image.value().pixels, kPixels);
  const auto chunks = ReadPngChunks(png);
  ASSERT_TRUE(chunks.ok());
  // ReadPngChunks reports the two IDAT chunks separately; joining them is left to the decoder.
  ASSERT_EQ(chunks.value().size(), 4u);
  EXPECT_EQ(chunks.value()[2].type, "IDAT");
}

TEST(Png, RejectsWhatItCannotDecode) {
  const ByteVector data = Chunk("IDAT", Compress(kFiltered[0]));
  ByteVector bad_filter = kFiltered[0];
  // Offset 13 is the filter type of the second row, and 5 is the first value PNG does not define.
  bad_filter[13] = 5;
  ByteVector bad_crc = Chunk("IEND", {});
  // Changes one bit of the stored CRC and leaves the chunk otherwise intact, so only the checksum
  // comparison can object.
  bad_crc.back() ^= 1;
  // Only the first of the two rows that the header promises. long_rows below goes the other way,
  // with one byte too many.
  const ByteVector short_rows(kFiltered[0].begin(), kFiltered[0].begin() + 13);
  ByteVector long_rows = kFiltered[0];
  long_rows.push_back(0);
  struct Case {
    const char* what;
    ByteVector png;
    const char* error;
  };
  const Case cases[] = {
      {"no signature", ByteVector{'P', 'N', 'G'}, "no PNG signature"},
      {"RGB", Png({Ihdr(3, 2, 8, 2), data, Chunk("IEND", {})}), "only 8-bit RGBA"},
      {"16-bit", Png({Ihdr(3, 2, 16, 6), data, Chunk("IEND", {})}), "only 8-bit RGBA"},
      {"interlaced", Png({Ihdr(3, 2, 8, 6, 1), data, Chunk("IEND", {})}), "interlaced"},
      {"IHDR not first", Png({data, Ihdr(3, 2), Chunk("IEND", {})}), "first chunk is not IHDR"},
      {"bad CRC", Png({Ihdr(3, 2), data, bad_crc}), "bad CRC in chunk IEND"},
      {"no IEND", Png({Ihdr(3, 2), data}), "no IEND"},
      {"bytes after IEND", Png({Ihdr(3, 2), data, Chunk("IEND", {}), ByteVector{0}}), "after IEND"},
      {"unknown filter", Png({Ihdr(3, 2), Chunk("IDAT", Compress(bad_filter)), Chunk("IEND", {})}),
       "unknown filter type 5"},
      {"too little data", Png({Ihdr(3, 2), Chunk("IDAT", Compress(short_rows)), Chunk("IEND", {})}), "shorter"},
      {"too much data", Png({Ihdr(3, 2), Chunk("IDAT", Compress(long_rows)), Chunk("IEND", {})}), "longer"},
      {"not zlib", Png({Ihdr(3, 2), Chunk("IDAT", ByteVector{1, 2, 3, 4}), Chunk("IEND", {})}), "corrupt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto image = DecodeRgba8Png(c.png);
    ASSERT_FALSE(image.ok());
    EXPECT_NE(image.error().message.find(c.error), std::string::npos) << image.error().message;
  }
}

// ---------------------------------------------------------------------------
// Version information: the block windres made for a test program, as bytes.

ByteVector FromHex(const std::string& hex) {
  ByteVector out;
  // Testing i + 1 keeps substr on complete pairs: a last single digit is ignored, and an empty
  // string gives no bytes without size() - 1 wrapping around.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

const std::string kVersionBlockHex =
    "d00134000000560053005f00560045005200530049004f004e005f0049004e0046004f0000000000bd04effe0000010000"
    "0001000000000000000100000000003f00000000000000040004000100000000000000000000000000000030010000010053"
    "007400720069006e006700460069006c00650049006e0066006f0000000c0100000100300030003000300030003400620030"
    "0000002e000700010043006f006d00700061006e0079004e0061006d00650000000000560065006c006d006f007200000000"
    "00360007000100460069006c0065004400650073006300720069007000740069006f006e0000000000560065006c006d006f"
    "007200000000002c0006000100460069006c006500560065007200730069006f006e000000000031002e0030002e00300000"
    "002e0007000100500072006f0064007500630074004e0061006d00650000000000560065006c006d006f0072000000000030"
    "0006000100500072006f006400750063007400560065007200730069006f006e00000031002e0030002e0030000000440000"
    "000100560061007200460069006c00650049006e0066006f00000000002400040000005400720061006e0073006c00610074"
    "0069006f006e00000000000000b004";

TEST(VersionInfo, WalksTheTreeWithItsAlignment) {
  const ByteVector block = FromHex(kVersionBlockHex);
  const auto parsed = ParseVersionInfo(block);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  const VersionNode& root = parsed.value();
  EXPECT_EQ(root.key, u"VS_VERSION_INFO");
  EXPECT_EQ(root.type, 0);
  // 52 bytes is the size of VS_FIXEDFILEINFO, and 0xFEEF04BD is the signature it starts with. A
  // wrong step over the padding after the key would shift both.
  ASSERT_EQ(root.value.size(), 52u);
  EXPECT_EQ(*ReadLe<std::uint32_t>(root.value, 0), 0xFEEF04BDu);
  ASSERT_EQ(root.children.size(), 2u);
  const VersionNode& strings = root.children[0];
  EXPECT_EQ(strings.key, u"StringFileInfo");
  ASSERT_EQ(strings.children.size(), 1u);
  EXPECT_EQ(strings.children[0].key, u"000004b0");
  const auto& table = strings.children[0].children;
  ASSERT_EQ(table.size(), 5u);
  // Keys of odd and even lengths put the values at both alignments.
  EXPECT_EQ(table[0].key, u"CompanyName");
  EXPECT_EQ(table[0].Text(), u"Velmor");
  // The declared length counts the NUL, so the six letters of Velmor give 7, while Text() leaves
  // the NUL out.
  EXPECT_EQ(table[0].value_length, 7);
  EXPECT_EQ(table[2].key, u"FileVersion");
  EXPECT_EQ(table[2].Text(), u"1.0.0");
  EXPECT_EQ(table[4].key, u"ProductVersion");
  EXPECT_EQ(table[4].Text(), u"1.0.0");
  const VersionNode& vars = root.children[1];
  EXPECT_EQ(vars.key, u"VarFileInfo");
  ASSERT_EQ(vars.children.size(), 1u);
  EXPECT_EQ(vars.children[0].key, u"Translation");
  // Two little-endian words, 0x0000 and 0x04B0: the same language and code page pair as in the
  // string table's key 000004b0.
  EXPECT_EQ(vars.children[0].value, (ByteVector{0x00, 0x00, 0xB0, 0x04}));
}

TEST(VersionInfo, RejectsInconsistentLengths) {
  const ByteVector good = FromHex(kVersionBlockHex);
  struct Case {
    const char* what;
    // Where in the block to write the 16-bit value. A node starts with its length at offset 0, the
    // value length at 2 and the type at 4, so the small additions below pick the field.
    std::size_t offset;
    std::uint16_t value;
    const char* error;
  };
  // 0x5C is the first child: the root's 6 header bytes and 32 key bytes are padded to 40, and the
  // 52-byte value follows. Adding 0x24 skips that child's own 6 header bytes and 30 key bytes and
  // reaches the node inside it.
  const Case cases[] = {
      {"root longer than the resource", 0, 0x1D4, "bad length"},
      {"child longer than its parent", 0x5C, 0x180, "bad length"},
      {"node too short for its header", 0x5C, 4, "bad length"},
      {"text value past the node", 0x5C + 0x24 + 2, 200, "runs past the node"},
      {"unknown value type", 0x5C + 4, 7, "has type 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteVector block = good;
    Put16(block, c.offset, c.value);
    const auto parsed = ParseVersionInfo(block);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().message.find(c.error), std::string::npos) << parsed.error().message;
  }
  // Four zero bytes would pass as alignment padding, but the root has to fill the resource
  // exactly, so even these are refused.
  ByteVector trailing = good;
  trailing.insert(trailing.end(), {0, 0, 0, 0});
  EXPECT_FALSE(ParseVersionInfo(trailing).ok());
}

// ---------------------------------------------------------------------------
// XML subset

TEST(SimpleXml, ParsesElementsAndAttributesInOrder) {
  // Puts whitespace where the subset allows it: around the root, between elements, before a
  // closing bracket and inside an end tag, with LF, CRLF and a tab. Both quote styles and both
  // ways of closing an empty element occur as well.
  const auto doc = ParseSimpleXml(
      "\n<a x=\"1\"  y='two words'>\n  <b/>\r\n\t<c z=\"*\" ></c>\n</a >\n");
  ASSERT_TRUE(doc.ok()) << doc.error().message;
  const XmlElement& a = doc.value();
  EXPECT_EQ(a.name, "a");
  EXPECT_EQ(a.attributes, (std::vector<std::pair<std::string, std::string>>{{"x", "1"}, {"y", "two words"}}));
  ASSERT_EQ(a.children.size(), 2u);
  EXPECT_EQ(a.children[0].name, "b");
  EXPECT_TRUE(a.children[0].attributes.empty());
  EXPECT_EQ(a.children[1].name, "c");
  EXPECT_EQ(a.children[1].attributes, (std::vector<std::pair<std::string, std::string>>{{"z", "*"}}));
}

TEST(SimpleXml, RejectsEverythingOutsideTheSubset) {
  // Besides the constructs the subset leaves out, the list has malformed elements: an unquoted
  // value, a repeated attribute, no space between attributes, crossed tags, a missing end tag, a
  // second root, trailing text and empty input.
  const char* cases[] = {
      "<?xml version=\"1.0\"?><a/>",
      "<!-- note --><a/>",
      "<a><!-- note --></a>",
      "<a>text</a>",
      "<a x=\"&amp;\"/>",
      "<a x=1/>",
      "<a x=\"1\" x=\"2\"/>",
      "<a x=\"1\"y=\"2\"/>",
      "<a><b></a></b>",
      "<a>",
      "<a/><b/>",
      "<a/>trailing",
      "",
  };
  // EXPECT lets the loop go on after a failure, and the text is printed to show which input was
  // accepted.
  for (const char* text : cases) EXPECT_FALSE(ParseSimpleXml(text).ok()) << text;
}

// ---------------------------------------------------------------------------
// Icon directories

TEST(IconDirectories, RejectMalformedHeaders) {
  // The 6-byte header has reserved 0, type 1 and one image. The 16-byte entry then gives a size of
  // 4 at its offset 8 and, at its offset 12, the image position 22 = 6 + 16, right behind the
  // entry.
  ByteVector ico = {0, 0, 1, 0, 1, 0};
  ico.resize(6 + 16);
  Put32(ico, 6 + 8, 4);
  Put32(ico, 6 + 12, 22);
  ico.insert(ico.end(), {1, 2, 3, 4});
  const auto good = ParseIcoFile(ico);
  ASSERT_TRUE(good.ok()) << good.error().message;
  ASSERT_EQ(good.value().size(), 1u);
  EXPECT_EQ(ByteVector(good.value()[0].data.begin(), good.value()[0].data.end()), (ByteVector{1, 2, 3, 4}));

  ByteVector cursor = ico;
  cursor[2] = 2;  // a .cur file
  EXPECT_FALSE(ParseIcoFile(cursor).ok());
  ByteVector past_end = ico;
  // The image starts at 22 in a file of 26 bytes, so a size of 5 reaches exactly one byte past the
  // end.
  Put32(past_end, 6 + 8, 5);
  EXPECT_FALSE(ParseIcoFile(past_end).ok());
  // Ten bytes hold the whole header but only 4 of the entry's 16 bytes.
  EXPECT_FALSE(ParseIcoFile(ByteVector(ico.begin(), ico.begin() + 10)).ok());

  // The same 6-byte header, then one 14-byte entry. It matches an .ico entry up to the image size,
  // 4, but ends in a 16-bit resource id, 1, where the file format has a 32-bit offset.
  ByteVector group = {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0, 4, 0, 0, 0, 1, 0};
  const auto parsed = ParseGroupIcon(group);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  ASSERT_EQ(parsed.value().entries.size(), 1u);
  EXPECT_EQ(parsed.value().entries[0].bit_count, 32);
  EXPECT_EQ(parsed.value().entries[0].bytes_in_res, 4u);
  EXPECT_EQ(parsed.value().entries[0].id, 1);
  group.push_back(0);
  EXPECT_FALSE(ParseGroupIcon(group).ok()) << "a byte more than the entries";
}

// ---------------------------------------------------------------------------
// The import allowlist

TEST(SystemDlls, AcceptsWindowsPartsOnly) {
  // The spellings differ in case on purpose, as Windows ignores case in DLL names. The api-ms-win
  // names are API sets, which need a rule beyond a few fixed names.
  for (const char* name : {"KERNEL32.dll", "comctl32.dll", "USER32.DLL", "msvcrt.dll",
                           "api-ms-win-crt-runtime-l1-1-0.dll", "api-ms-win-core-synch-l1-2-0.dll"}) {
    EXPECT_TRUE(IsSystemDll(name)) << name;
  }
  // Holds compiler runtimes and libraries that do not come with Windows, then near misses: a
  // system name with something after .dll, names without the extension, and the empty string.
  for (const char* name : {"libwinpthread-1.dll", "libstdc++-6.dll", "libgcc_s_seh-1.dll", "WebView2Loader.dll",
                           "zlib1.dll", "kernel32.dll.local", "kernel32", "api-ms-win-crt-runtime",
                           ""}) {
    EXPECT_FALSE(IsSystemDll(name)) << name;
  }
}

// ---------------------------------------------------------------------------
// The committed artwork and what the build derives from it.

const std::string kIcoPath = std::string(VELMOR_SOURCE_DIR) + "/icons/icon.ico";
const std::string kPngPath = std::string(VELMOR_SOURCE_DIR) + "/icons/icon.png";

TEST(CommittedIcon, HoldsSixPngImagesInTheirFixedOrder) {
  const auto file = ReadFileBytes(kIcoPath);
  ASSERT_TRUE(file.ok()) << file.error().message;
  const auto images = ParseIcoFile(file.value());
  ASSERT_TRUE(images.ok()) << images.error().message;
  // The order matters: DefaultWindowIcon expects the 32 px image first, and the comparison with
  // icon.png below takes the last one, 256 px.
  const std::uint32_t sizes[] = {32, 16, 24, 48, 64, 256};
  ASSERT_EQ(images.value().size(), std::size(sizes));
  // The first image has to start right after the header and the six entries, at 6 + 16 * 6 = 102.
  std::size_t next_offset = 6 + 16 * std::size(sizes);
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE("image " + std::to_string(i + 1));
    const IcoImage& image = images.value()[i];
    // The directory has one byte for each dimension, so 256 is stored as 0, which is what 256 &
    // 0xFF gives; the smaller sizes are unchanged.
    EXPECT_EQ(image.width, sizes[i] & 0xFF);
    EXPECT_EQ(image.height, sizes[i] & 0xFF);
    EXPECT_EQ(image.colour_count, 0);
    EXPECT_EQ(image.reserved, 0);
    EXPECT_EQ(image.planes, 1);
    EXPECT_EQ(image.bit_count, 32);
    EXPECT_EQ(image.offset, next_offset) << "images follow each other without gaps";
    next_offset = image.offset + image.bytes_in_res;

    const auto chunks = ReadPngChunks(image.data);
    ASSERT_TRUE(chunks.ok()) << chunks.error().message;
    std::vector<std::string> types;
    for (const PngChunk& chunk : chunks.value()) types.push_back(chunk.type);
    // Exactly these three chunks: extra metadata or a split IDAT would fail here even though the
    // image could still be decoded.
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    const auto decoded = DecodeRgba8Png(image.data);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    // Compares with the full size, because the PNG header, unlike the directory byte, can hold
    // 256.
    EXPECT_EQ(decoded.value().width, sizes[i]);
    EXPECT_EQ(decoded.value().height, sizes[i]);
    // Transparent corners, an opaque centre.
    EXPECT_EQ(decoded.value().pixels[3], 0);
    // Four bytes per pixel, row by row, with alpha last. For 32 px the centre pixel starts at (16
    // * 32 + 16) * 4 = 2112 and its alpha is at 2115.
    const std::size_t centre = (sizes[i] / 2 * sizes[i] + sizes[i] / 2) * 4;
    EXPECT_EQ(decoded.value().pixels[centre + 3], 255);
  }
  // After the loop next_offset is the end of the last image, so the file may not carry any bytes
  // beyond it.
  EXPECT_EQ(next_offset, file.value().size());

  const auto png = ReadFileBytes(kPngPath);
  ASSERT_TRUE(png.ok()) << png.error().message;
  // Compares the encoded bytes, not the pixels: icon.png saved again with another compression
  // level would fail although it looks the same.
  EXPECT_TRUE(std::ranges::equal(png.value(), images.value().back().data))
      << "icons/icon.png is not the 256 px image of icons/icon.ico";
}

TEST(DefaultWindowIcon, IsTheFirstImageOfTheIcon) {
  EXPECT_EQ(icons::kDefaultWindowIconWidth, 32u);
  EXPECT_EQ(icons::kDefaultWindowIconHeight, 32u);
  const auto file = ReadFileBytes(kIcoPath);
  ASSERT_TRUE(file.ok()) << file.error().message;
  const auto images = ParseIcoFile(file.value());
  ASSERT_TRUE(images.ok()) << images.error().message;
  // front() on an empty vector is undefined, so the test has to stop here if there are no images.
  ASSERT_FALSE(images.value().empty());
  const auto decoded = DecodeRgba8Png(images.value().front().data);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  // A size mismatch is reported with both numbers, which the element comparison below would only
  // show as false. A 32 x 32 RGBA image has 4096 bytes. When the icon's first image changes, the
  // table has to change with it.
  ASSERT_EQ(decoded.value().pixels.size(), icons::DefaultWindowIconRgba().size());
  EXPECT_TRUE(std::ranges::equal(decoded.value().pixels, icons::DefaultWindowIconRgba()));
}

}  // namespace
}  // namespace velmor::resources
