// Checks the built Windows program, Velmor.exe: its headers, imports and every
// value of its resources. The exe comes from the Windows build; its path is
// VELMOR_WINDOWS_EXE or build/windows/src/Velmor.exe in the source tree.
// Without the exe the tests are skipped, unless VELMOR_REQUIRE_WINDOWS_EXE=1.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "icons/default_window_icon.h"
#include "tests/resources/pe_image.h"
#include "tests/resources/png_image.h"
#include "tests/resources/resource_formats.h"
#include "tests/resources/system_dlls.h"

namespace velmor::resources {
namespace {

constexpr std::uint32_t kIconGroupId = 32512;
constexpr std::uint32_t kEnglishUs = 1033;
// The position in this list links everything the icon tests compare: entry i of the icon group,
// RT_ICON id i + 1 and image i of icons/icon.ico. The 32-pixel image is at index 0, so it is
// RT_ICON 1. Reordering the sizes breaks those tests unless the icon file changes with them.
constexpr std::uint32_t kIconSizes[] = {32, 16, 24, 48, 64, 256};

// A variable that is set but empty counts as unset, so the compiled-in default path is used. The
// null test has to come first, because getenv returns null for an unset variable.
std::string ExePath() {
  const char* path = std::getenv("VELMOR_WINDOWS_EXE");
  return path != nullptr && *path != '\0' ? path : VELMOR_DEFAULT_WINDOWS_EXE;
}

// Just the exact text "1" turns this on: "true" or "01" still leaves the tests skipped. The null
// test comes first because a std::string must not be built from a null pointer.
bool ExeRequired() {
  const char* required = std::getenv("VELMOR_REQUIRE_WINDOWS_EXE");
  return required != nullptr && std::string(required) == "1";
}

// Has three outcomes: missing is set, error is filled, or both are clear and the exe and the icon
// file are fully parsed. Loading stops at the first problem, so later members then keep their
// empty defaults. Read them only once SetUp has passed.
struct Loaded {
  std::string error;  // set when the exe is there but unreadable
  bool missing = false;
  PeImage image;
  std::vector<std::uint8_t> ico_file;
  std::vector<IcoImage> ico_images;
};

// The lambda runs once, on the first call, and its result lives until the program ends. All tests
// therefore share one parse of the exe, and references into it stay valid from one test to the
// next.
const Loaded& Load() {
  static const Loaded loaded = [] {
    Loaded result;
    auto exe = ReadFileBytes(ExePath());
    if (!exe) {
      // A failed read of the exe sets the flag alone and leaves error empty. SetUp then decides
      // between a skip and a failure, while the problems found in the steps below fail the tests
      // in either case.
      result.missing = true;
      return result;
    }
    auto image = ParsePeImage(exe.value());
    if (!image) {
      result.error = ExePath() + ": " + image.error().message;
      return result;
    }
    result.image = std::move(image.value());
    // Read from the source tree and not from the build output, so the exe is compared with the
    // icon file that its resources should have been made from.
    auto ico = ReadFileBytes(std::string(VELMOR_SOURCE_DIR) + "/icons/icon.ico");
    if (!ico) {
      result.error = ico.error().message;
      return result;
    }
    result.ico_file = std::move(ico.value());
    auto images = ParseIcoFile(result.ico_file);
    if (!images) {
      result.error = "icons/icon.ico: " + images.error().message;
      return result;
    }
    result.ico_images = std::move(images.value());
    return result;
  }();
  return loaded;
}

class VelmorExe : public ::testing::Test {
 protected:
  // GoogleTest runs this before each test and leaves out the test body after a skip or a fatal
  // failure here. The bodies can therefore use Exe() and IcoImages() without checking that loading
  // worked.
  void SetUp() override {
    const Loaded& loaded = Load();
    if (loaded.missing) {
      // FAIL returns from SetUp, so the skip below is reached only when the exe is optional.
      if (ExeRequired()) FAIL() << ExePath() << " is missing and VELMOR_REQUIRE_WINDOWS_EXE=1";
      GTEST_SKIP() << ExePath() << " is missing: build the windows preset first "
                   << "(or point VELMOR_WINDOWS_EXE at a Velmor.exe)";
    }
    ASSERT_TRUE(loaded.error.empty()) << loaded.error;
  }

  const PeImage& Exe() const { return Load().image; }
  const std::vector<IcoImage>& IcoImages() const { return Load().ico_images; }

  // The one resource of this type and numeric name; fails the test if absent.
  const Resource& ResourceOrFail(std::uint32_t type, std::uint32_t name) const {
    const Resource* resource = Exe().FindById(type, name);
    if (resource == nullptr) {
      // A non-fatal failure is used because the ASSERT macros return nothing and this method has
      // to return a reference. The test is marked as failed and goes on with an empty resource,
      // which is static so that the reference outlives the call.
      ADD_FAILURE() << "no single resource of type " << type << " with id " << name;
      static const Resource kEmpty;
      return kEmpty;
    }
    return *resource;
  }
};

TEST_F(VelmorExe, IsA64BitGuiProgramWithA1MiBStack) {
  EXPECT_EQ(Exe().machine, kMachineAmd64);
  EXPECT_EQ(Exe().optional_header_magic, kPe32PlusMagic);
  EXPECT_EQ(Exe().subsystem, kSubsystemWindowsGui);
  // The reserve is 1024 * 1024 = 1048576 bytes, and the commit of 4096 bytes is one x64 page.
  EXPECT_EQ(Exe().stack_reserve, 1048576u);
  EXPECT_EQ(Exe().stack_commit, 4096u);
}

TEST_F(VelmorExe, ImportsOnlyFromWindowsItself) {
  // With an empty list the loop would check no DLL at all, so this stops the test first.
  ASSERT_FALSE(Exe().imports.empty());
  bool task_dialog = false;
  for (const ImportedDll& dll : Exe().imports) {
    EXPECT_TRUE(IsSystemDll(dll.name)) << dll.name << (dll.delay_loaded ? " (delay-loaded)" : "")
                                       << " does not come with Windows";
    // Import names may be in either case, so "COMCTL32.dll" has to match too. Taking the character
    // as unsigned char keeps std::tolower defined for bytes above 127.
    std::string lower(dll.name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "comctl32.dll") {
      // Keeps an earlier hit. If comctl32.dll is listed twice, for example once normally and once
      // delay-loaded, it is enough that one of the entries has the function.
      task_dialog = task_dialog ||
                    std::ranges::find(dll.functions, std::string("TaskDialogIndirect")) != dll.functions.end();
    }
  }
  // The error dialog uses it; it is what needs Common Controls 6.
  EXPECT_TRUE(task_dialog) << "comctl32.dll!TaskDialogIndirect is not imported";
}

TEST_F(VelmorExe, HasExactlyTheIconVersionAndManifestResources) {
  using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
  // Written in rising order of type number (icon 3, icon group 14, version 16, manifest 24), so
  // only the actual list needs sorting. Comparing whole lists of nine keys catches missing, extra
  // and duplicate resources alike.
  std::vector<Key> expected;
  for (std::uint32_t id = 1; id <= 6; ++id) expected.emplace_back(kRtIcon, id, kEnglishUs);
  expected.emplace_back(kRtGroupIcon, kIconGroupId, kEnglishUs);
  expected.emplace_back(kRtVersion, 1, kEnglishUs);
  expected.emplace_back(kRtManifest, 1, kEnglishUs);

  std::vector<Key> actual;
  for (const Resource& resource : Exe().resources) {
    // Has to come before the three ids are dereferenced, since a resource keyed by a string has no
    // number to read.
    ASSERT_TRUE(resource.type.id && resource.name.id && resource.language.id)
        << "a resource is keyed by a name instead of a number";
    actual.emplace_back(*resource.type.id, *resource.name.id, *resource.language.id);
    EXPECT_EQ(resource.code_page, 0u) << "code page of resource " << *resource.type.id << "/" << *resource.name.id;
    EXPECT_EQ(resource.reserved, 0u);
  }
  std::ranges::sort(actual);
  EXPECT_EQ(actual, expected);
}

TEST_F(VelmorExe, IconGroupListsTheSixImagesInOrder) {
  const auto group = ParseGroupIcon(ResourceOrFail(kRtGroupIcon, kIconGroupId).data);
  ASSERT_TRUE(group.ok()) << group.error().message;
  EXPECT_EQ(group.value().reserved, 0);
  EXPECT_EQ(group.value().type, 1);
  ASSERT_EQ(group.value().entries.size(), std::size(kIconSizes));
  // Both sizes are asserted before the loop, because it indexes the group entries and the images
  // of the icon file without further checks.
  ASSERT_EQ(IcoImages().size(), std::size(kIconSizes));
  for (std::size_t i = 0; i < std::size(kIconSizes); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i + 1));
    const GroupIconEntry& entry = group.value().entries[i];
    // The directory stores each side in one byte, which cannot hold 256, so 0 stands for it. The
    // last entry therefore has 0 in the file and is compared as 256.
    const std::uint32_t width = entry.width == 0 ? 256 : entry.width;
    const std::uint32_t height = entry.height == 0 ? 256 : entry.height;
    EXPECT_EQ(width, kIconSizes[i]);
    EXPECT_EQ(height, kIconSizes[i]);
    EXPECT_EQ(entry.colour_count, 0);
    EXPECT_EQ(entry.reserved, 0);
    EXPECT_EQ(entry.planes, 1);
    EXPECT_EQ(entry.bit_count, 32);
    EXPECT_EQ(entry.id, i + 1);
    // The size is stated in the group, but the data lies in a separate RT_ICON resource. It has to
    // agree with that resource's real length and also with the size given in icons/icon.ico.
    EXPECT_EQ(entry.bytes_in_res, ResourceOrFail(kRtIcon, static_cast<std::uint32_t>(i + 1)).data.size());
    EXPECT_EQ(entry.bytes_in_res, IcoImages()[i].bytes_in_res);
  }
}

TEST_F(VelmorExe, IconImagesAreTheCommittedPngs) {
  ASSERT_EQ(IcoImages().size(), std::size(kIconSizes));
  for (std::size_t i = 0; i < std::size(kIconSizes); ++i) {
    SCOPED_TRACE("RT_ICON " + std::to_string(i + 1));
    const Resource& icon = ResourceOrFail(kRtIcon, static_cast<std::uint32_t>(i + 1));
    EXPECT_TRUE(std::ranges::equal(icon.data, IcoImages()[i].data)) << "differs from image " << i + 1
                                                                    << " of icons/icon.ico";
    const auto chunks = ReadPngChunks(icon.data);
    ASSERT_TRUE(chunks.ok()) << chunks.error().message;
    std::vector<std::string> types;
    for (const PngChunk& chunk : chunks.value()) types.push_back(chunk.type);
    // Comparing the complete list demands a single IDAT chunk and rules out extra ones, such as
    // text or gamma chunks.
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    const auto header = ReadPngHeader(chunks.value());
    ASSERT_TRUE(header.ok()) << header.error().message;
    EXPECT_EQ(header.value().width, kIconSizes[i]);
    EXPECT_EQ(header.value().height, kIconSizes[i]);
    // Depth 8 with colour type 6 means red, green, blue and alpha at 8 bits each. That makes 32
    // bits a pixel, the bit count the icon group states.
    EXPECT_EQ(header.value().bit_depth, 8);
    EXPECT_EQ(header.value().colour_type, 6);
    EXPECT_EQ(header.value().compression, 0);
    EXPECT_EQ(header.value().filter, 0);
    EXPECT_EQ(header.value().interlace, 0);
  }
}

TEST_F(VelmorExe, DefaultWindowIconTableIsIconImageOne) {
  const auto decoded = DecodeRgba8Png(ResourceOrFail(kRtIcon, 1).data);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  EXPECT_EQ(decoded.value().width, icons::kDefaultWindowIconWidth);
  EXPECT_EQ(decoded.value().height, icons::kDefaultWindowIconHeight);
  // The sizes must be equal before the comparison: std::ranges::mismatch stops at the end of the
  // shorter range, so a table that was merely longer would pass. A 32 by 32 image has 32 * 32 * 4
  // = 4096 bytes.
  ASSERT_EQ(decoded.value().pixels.size(), icons::DefaultWindowIconRgba().size());
  const auto mismatch = std::ranges::mismatch(decoded.value().pixels, icons::DefaultWindowIconRgba());
  // The offset counts bytes, four to a pixel. For example, byte 130 of a 32-pixel-wide image is in
  // pixel 32, the first of the second row, and is its blue value.
  EXPECT_EQ(mismatch.in1, decoded.value().pixels.end())
      << "first difference at byte " << (mismatch.in1 - decoded.value().pixels.begin());
}

// The result of ReadLe is dereferenced unchecked, so the value must hold at least 4 * (index + 1)
// bytes. Index 12, the last one used, reads bytes 48 to 51, which is why the test first asserts a
// length of 52.
std::uint32_t FixedField(const VersionNode& root, int index) {
  return *ReadLe<std::uint32_t>(root.value, 4 * static_cast<std::size_t>(index));
}

TEST_F(VelmorExe, VersionBlockNamesVelmor1_0_0) {
  const auto parsed = ParseVersionInfo(ResourceOrFail(kRtVersion, 1).data);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  const VersionNode& root = parsed.value();
  EXPECT_EQ(root.key, u"VS_VERSION_INFO");
  EXPECT_EQ(root.type, 0);
  ASSERT_EQ(root.value_length, 52);
  // VS_FIXEDFILEINFO, field by field.
  const std::uint32_t fixed[13] = {
      0xFEEF04BD,  // signature
      0x00010000,  // structure version
      0x00010000, 0,  // file version 1.0.0.0
      0x00010000, 0,  // product version 1.0.0.0
      0x3F,        // flags mask
      0,           // flags
      0x40004,     // VOS_NT_WINDOWS32
      1,           // VFT_APP
      0,           // subtype
      0, 0,        // date
  };
  // Each version number takes two fields: the high half of the first is the major number and its
  // low half the minor one, so 0x00010000 reads as 1.0.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(FixedField(root, i), fixed[i]) << "VS_FIXEDFILEINFO field " << i;

  ASSERT_EQ(root.children.size(), 2u);
  const VersionNode& string_info = root.children[0];
  EXPECT_EQ(string_info.key, u"StringFileInfo");
  EXPECT_EQ(string_info.value_length, 0);
  ASSERT_EQ(string_info.children.size(), 1u) << "exactly one string table";
  const VersionNode& table = string_info.children[0];
  // The key is the language and the code page as four hex digits each: 0000, then 04b0, which is
  // 1200 or UTF-16. It has to name the same pair as the Translation value further down.
  EXPECT_EQ(table.key, u"000004b0");
  EXPECT_EQ(table.value_length, 0);
  // Entry i of the table is compared with pair i, so the order of the strings is checked as well
  // as their text.
  const std::pair<std::u16string, std::u16string> strings[] = {
      {u"CompanyName", u"Velmor"},   {u"FileDescription", u"Velmor"}, {u"FileVersion", u"1.0.0"},
      {u"ProductName", u"Velmor"},   {u"ProductVersion", u"1.0.0"},
  };
  ASSERT_EQ(table.children.size(), std::size(strings));
  for (std::size_t i = 0; i < std::size(strings); ++i) {
    const VersionNode& entry = table.children[i];
    const std::string key(strings[i].first.begin(), strings[i].first.end());
    EXPECT_EQ(entry.key, strings[i].first) << "string " << i;
    EXPECT_EQ(entry.type, 1) << key;
    EXPECT_EQ(entry.Text(), strings[i].second) << key;
    // Counted in characters, with the terminating NUL.
    EXPECT_EQ(entry.value_length, strings[i].second.size() + 1) << key;
    EXPECT_TRUE(entry.children.empty()) << key;
  }

  const VersionNode& var_info = root.children[1];
  EXPECT_EQ(var_info.key, u"VarFileInfo");
  ASSERT_EQ(var_info.children.size(), 1u);
  const VersionNode& translation = var_info.children[0];
  EXPECT_EQ(translation.key, u"Translation");
  EXPECT_EQ(translation.type, 0);
  // Guards the two reads below, which dereference their results and need two bytes each, at
  // offsets 0 and 2.
  ASSERT_EQ(translation.value.size(), 4u);
  EXPECT_EQ(*ReadLe<std::uint16_t>(translation.value, 0), 0x0000);  // language neutral
  EXPECT_EQ(*ReadLe<std::uint16_t>(translation.value, 2), 0x04B0);  // Unicode
}

TEST_F(VelmorExe, ManifestAsksForCommonControls6AndNothingElse) {
  const std::vector<std::uint8_t>& bytes = ResourceOrFail(kRtManifest, 1).data;
  ASSERT_FALSE(bytes.empty());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t c = bytes[i];
    // Plain ASCII reads the same in UTF-8, so the manifest needs no encoding declaration. A byte
    // order mark would fail at byte 0, since 0xEF is outside the range.
    ASSERT_TRUE((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n')
        << "byte " << i << " (" << int{c} << ") is not printable ASCII";
  }
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.find("<?xml"), std::string::npos) << "the manifest has an XML declaration";

  const auto document = ParseSimpleXml(text);
  ASSERT_TRUE(document.ok()) << document.error().message;
  using Attributes = std::map<std::string, std::string>;
  // Going through a map makes the order of the attributes irrelevant. It would also merge repeated
  // names, which is why the identity's attributes are counted separately below.
  const auto attributes = [](const XmlElement& element) {
    return Attributes(element.attributes.begin(), element.attributes.end());
  };
  const XmlElement& assembly = document.value();
  EXPECT_EQ(assembly.name, "assembly");
  EXPECT_EQ(attributes(assembly),
            (Attributes{{"xmlns", "urn:schemas-microsoft-com:asm.v1"}, {"manifestVersion", "1.0"}}));
  // From here down each level must have exactly one child. The count is asserted each time before
  // children[0] is used, and anything added beside the dependency fails the test.
  ASSERT_EQ(assembly.children.size(), 1u) << "only the dependency: no trustInfo, compatibility or dpiAware";
  const XmlElement& dependency = assembly.children[0];
  EXPECT_EQ(dependency.name, "dependency");
  EXPECT_TRUE(dependency.attributes.empty());
  ASSERT_EQ(dependency.children.size(), 1u);
  const XmlElement& dependent = dependency.children[0];
  EXPECT_EQ(dependent.name, "dependentAssembly");
  EXPECT_TRUE(dependent.attributes.empty());
  ASSERT_EQ(dependent.children.size(), 1u);
  const XmlElement& identity = dependent.children[0];
  EXPECT_EQ(identity.name, "assemblyIdentity");
  EXPECT_TRUE(identity.children.empty());
  EXPECT_EQ(identity.attributes.size(), 6u);
  EXPECT_EQ(attributes(identity), (Attributes{{"type", "win32"},
                                              {"name", "Microsoft.Windows.Common-Controls"},
                                              {"version", "6.0.0.0"},
                                              {"processorArchitecture", "*"},
                                              {"publicKeyToken", "6595b64144ccf1df"},
                                              {"language", "*"}}));
}

}  // namespace
}  // namespace velmor::resources
