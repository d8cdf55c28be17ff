// Signing adds a signature and nothing else: the signed programs and setup
// (made by signing_test.sh in the Windows build, in
// <windows build>/tests/packaging/signed) carry the same resources and
// sections as the unsigned ones the build made. The folder is
// VELMOR_SIGNED_DIR or the default below; without it the tests are skipped,
// unless VELMOR_REQUIRE_WINDOWS_EXE=1.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/resources/pe_image.h"

namespace velmor::resources {
namespace {

struct SignedPair {
  const char* name;
  const char* unsigned_file;  // under the Windows build folder
  const char* signed_file;    // under the signed folder
  bool is_application;        // carries the application's resources
};

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

bool Required() {
  const char* required = std::getenv("VELMOR_REQUIRE_WINDOWS_EXE");
  return required != nullptr && std::string(required) == "1";
}

class SignedFile : public ::testing::TestWithParam<SignedPair> {
 protected:
  // The parsed file, or nothing after a skip or failure.
  std::optional<PeImage> Load(const std::string& path) {
    auto bytes = ReadFileBytes(path);
    if (!bytes) {
      if (Required()) ADD_FAILURE() << path << " is missing";
      return std::nullopt;
    }
    auto image = ParsePeImage(bytes.value());
    if (!image) {
      ADD_FAILURE() << path << ": " << image.error().message;
      return std::nullopt;
    }
    return std::move(image.value());
  }
};

TEST_P(SignedFile, HasTheUnsignedFilesResourcesAndSections) {
  const SignedPair& pair = GetParam();
  const std::string build = EnvOr("VELMOR_WINDOWS_BUILD_DIR", VELMOR_DEFAULT_WINDOWS_BUILD_DIR);
  const std::string signed_dir = EnvOr("VELMOR_SIGNED_DIR", build + "/tests/packaging/signed");
  const auto signed_image = Load(signed_dir + "/" + pair.signed_file);
  if (!signed_image) {
    if (!HasFailure()) GTEST_SKIP() << "no signed files: ctest --preset windows -R packaging_signing";
    return;
  }
  // A program rebuilt after the signing run is not what was signed: in a
  // work tree that is a stale folder, not a fault of signing.
  std::error_code unsigned_error;
  std::error_code signed_error;
  const auto unsigned_time = std::filesystem::last_write_time(build + "/" + pair.unsigned_file, unsigned_error);
  const auto signed_time = std::filesystem::last_write_time(signed_dir + "/" + pair.signed_file, signed_error);
  if (!Required() && !unsigned_error && !signed_error && unsigned_time > signed_time) {
    GTEST_SKIP() << pair.unsigned_file << " was rebuilt after it was signed: ctest --preset windows -R packaging_signing";
  }
  const auto unsigned_image = Load(build + "/" + pair.unsigned_file);
  ASSERT_TRUE(unsigned_image) << build << "/" << pair.unsigned_file << " is missing";

  ASSERT_EQ(signed_image->resources.size(), unsigned_image->resources.size());
  for (std::size_t i = 0; i < signed_image->resources.size(); ++i) {
    const Resource& a = signed_image->resources[i];
    const Resource& b = unsigned_image->resources[i];
    SCOPED_TRACE("resource " + std::to_string(i));
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.language, b.language);
    EXPECT_EQ(a.code_page, b.code_page);
    EXPECT_EQ(a.data, b.data);
  }
  ASSERT_EQ(signed_image->sections.size(), unsigned_image->sections.size());
  for (std::size_t i = 0; i < signed_image->sections.size(); ++i) {
    EXPECT_EQ(signed_image->sections[i].name, unsigned_image->sections[i].name);
    EXPECT_EQ(signed_image->sections[i].raw_offset, unsigned_image->sections[i].raw_offset);
    EXPECT_EQ(signed_image->sections[i].raw_size, unsigned_image->sections[i].raw_size);
  }
  EXPECT_EQ(signed_image->subsystem, unsigned_image->subsystem);

  if (pair.is_application) {
    // What the system shows for the program: still there after signing.
    EXPECT_NE(signed_image->FindById(kRtGroupIcon, 32512), nullptr) << "icon group 32512";
    EXPECT_NE(signed_image->FindById(kRtVersion, 1), nullptr) << "version block";
    EXPECT_NE(signed_image->FindById(kRtManifest, 1), nullptr) << "manifest";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Packages, SignedFile,
    ::testing::Values(SignedPair{"Velmor", "src/Velmor.exe", "Velmor.exe", true},
                      SignedPair{"VelmorCheck", "tools/velmor_check/VelmorCheck.exe", "VelmorCheck.exe", false},
                      SignedPair{"Setup", "packages/" VELMOR_SETUP_NAME, VELMOR_SETUP_NAME, false}),
    [](const ::testing::TestParamInfo<SignedPair>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace velmor::resources
