// Checks the built Windows setup's own resources: the application's icon,
// a version block like the application's, and a manifest that asks for no
// elevation. The setup comes from the Windows build (target setup); its path
// is VELMOR_SETUP_EXE or the default below. Without it the tests are skipped,
// unless VELMOR_REQUIRE_WINDOWS_EXE=1.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/resources/byte_reader.h"
#include "tests/resources/pe_image.h"
#include "tests/resources/resource_formats.h"

namespace velmor::resources {
namespace {

// NSIS's stub keeps the setup's icon group under this id.
constexpr std::uint32_t kSetupIconGroupId = 103;

// A variable that is set but empty counts as not set, so both cases fall back to the path compiled
// in as VELMOR_DEFAULT_SETUP_EXE.
std::string SetupPath() {
  const char* path = std::getenv("VELMOR_SETUP_EXE");
  return path != nullptr && *path != '\0' ? path : VELMOR_DEFAULT_SETUP_EXE;
}

// GoogleTest builds a new fixture for each test, so SetUp reads and parses both files afresh and
// the tests share no state. A test body runs only if SetUp neither failed fatally nor skipped, so
// the bodies use the parsed members without checking them again.
class SetupExe : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bytes = ReadFileBytes(SetupPath());
    if (!bytes) {
      // Only the exact value 1 turns a missing setup into a failure. FAIL and GTEST_SKIP both
      // return from SetUp, so the parsing below is not reached without bytes.
      const char* required = std::getenv("VELMOR_REQUIRE_WINDOWS_EXE");
      if (required != nullptr && std::string(required) == "1") FAIL() << SetupPath() << " is missing";
      GTEST_SKIP() << SetupPath() << " is missing: cmake --build --preset windows --target setup";
    }
    auto image = ParsePeImage(bytes.value());
    ASSERT_TRUE(image.ok()) << SetupPath() << ": " << image.error().message;
    image_ = std::move(image.value());
    auto ico = ReadFileBytes(std::string(VELMOR_SOURCE_DIR) + "/icons/icon.ico");
    ASSERT_TRUE(ico.ok()) << ico.error().message;
    ico_file_ = std::move(ico.value());
    auto images = ParseIcoFile(ico_file_);
    ASSERT_TRUE(images.ok()) << images.error().message;
    ico_images_ = std::move(images.value());
  }

  const Resource& ResourceOrFail(std::uint32_t type, std::uint32_t name) {
    const Resource* resource = image_.FindById(type, name);
    if (resource == nullptr) {
      // ADD_FAILURE records the failure and goes on; the fatal macros return without a value and
      // cannot be used here. The static empty resource gives callers a reference that stays valid.
      ADD_FAILURE() << "no single resource of type " << type << " with id " << name;
      static const Resource kEmpty;
      return kEmpty;
    }
    return *resource;
  }

  PeImage image_;
  std::vector<std::uint8_t> ico_file_;
  std::vector<IcoImage> ico_images_;
};

TEST_F(SetupExe, IsA64BitGuiProgram) {
  EXPECT_EQ(image_.machine, kMachineAmd64);
  EXPECT_EQ(image_.optional_header_magic, kPe32PlusMagic);
  EXPECT_EQ(image_.subsystem, kSubsystemWindowsGui);
}

// Every image of icons/icon.ico, byte for byte, and nothing else.
TEST_F(SetupExe, IconIsTheApplicationsIcon) {
  const auto group = ParseGroupIcon(ResourceOrFail(kRtGroupIcon, kSetupIconGroupId).data);
  ASSERT_TRUE(group.ok()) << group.error().message;
  ASSERT_EQ(group.value().entries.size(), ico_images_.size());
  std::map<int, Bytes> by_size;
  // An icon directory holds a width in one byte and writes 256 as 0, so both sides are turned into
  // real pixels before they are matched.
  for (const IcoImage& image : ico_images_) by_size[image.width == 0 ? 256 : image.width] = image.data;
  std::vector<int> sizes;
  for (const GroupIconEntry& entry : group.value().entries) {
    const int size = entry.width == 0 ? 256 : entry.width;
    SCOPED_TRACE("icon " + std::to_string(size) + " px");
    sizes.push_back(size);
    // Must come before by_size[size] below, which would insert an empty image for an unknown size.
    ASSERT_TRUE(by_size.contains(size)) << "not a size of icons/icon.ico";
    EXPECT_EQ(entry.height, entry.width);
    EXPECT_EQ(entry.bit_count, 32);
    EXPECT_TRUE(std::ranges::equal(ResourceOrFail(kRtIcon, entry.id).data, by_size[size]));
  }
  std::ranges::sort(sizes);
  // unique returns the leftover tail, which is empty only if no size repeats: 16, 16, 32 leaves
  // one element and fails. Together with the equal counts asserted above and each size found in
  // by_size, this shows that no image is left out.
  EXPECT_EQ(std::ranges::unique(sizes).begin(), sizes.end()) << "a size is listed twice";
}

TEST_F(SetupExe, VersionBlockNamesTheSetupOfVelmor1_0_0) {
  const auto parsed = ParseVersionInfo(ResourceOrFail(kRtVersion, 1).data);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  const VersionNode& root = parsed.value();
  ASSERT_EQ(root.key, u"VS_VERSION_INFO");
  // The length is asserted first because fixed dereferences what ReadLe returns. The highest index
  // read is 5, which is bytes 20 to 23.
  ASSERT_GE(root.value.size(), 52u);
  auto fixed = [&](int index) { return *ReadLe<std::uint32_t>(root.value, 4 * static_cast<std::size_t>(index)); };
  EXPECT_EQ(fixed(0), 0xFEEF04BDu);
  // Each version takes two 32-bit values, major and minor in the first, build and revision in the
  // second: 0x00010000 is major 1, minor 0.
  EXPECT_EQ((std::vector<std::uint32_t>{fixed(2), fixed(3), fixed(4), fixed(5)}),
            (std::vector<std::uint32_t>{0x00010000, 0, 0x00010000, 0}))
      << "file and product version 1.0.0.0";

  const VersionNode* table = nullptr;
  for (const VersionNode& child : root.children) {
    if (child.key == u"StringFileInfo" && child.children.size() == 1) table = &child.children[0];
  }
  ASSERT_NE(table, nullptr) << "no StringFileInfo with one table";
  EXPECT_EQ(table->key, u"000004b0") << "language neutral, Unicode, as the application's";
  std::map<std::u16string, std::u16string> strings;
  for (const VersionNode& entry : table->children) strings[entry.key] = entry.Text();
  const std::map<std::u16string, std::u16string> expected = {
      {u"CompanyName", u"Velmor"},   {u"FileDescription", u"Velmor Setup"}, {u"FileVersion", u"1.0.0"},
      {u"ProductName", u"Velmor"},   {u"ProductVersion", u"1.0.0"}};
  // Compares whole maps, so an additional string fails as well as a missing or different one.
  EXPECT_EQ(strings, expected);
}

TEST_F(SetupExe, ManifestAsksForNoElevation) {
  const Resource& manifest = ResourceOrFail(kRtManifest, 1);
  const std::string text(manifest.data.begin(), manifest.data.end());
  EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos) << text;
  EXPECT_EQ(text.find("requireAdministrator"), std::string::npos) << text;
}

}  // namespace
}  // namespace velmor::resources
