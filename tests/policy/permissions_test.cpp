/*
 * Checks how a page's request for a device or feature is settled and how the user's answers are
 * kept. A table drives decide_permission with a kind, a requester and an earlier answer; smaller
 * tests cover the origin lists built from an answer, the prompt's wording and what closing the
 * prompt leaves behind. The store tests that have a folder work on real files in it. Where they
 * save an answer they read it back through a second PermissionStore, so it counts only if it
 * reached the disk.
 */
#include "shell/policy/permissions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/app/permission_store.h"

namespace shell::policy {
namespace {

using K = PermissionKind;
using O = PermissionOutcome;
constexpr auto kHome = Requester::kHome;
constexpr auto kOther = Requester::kOther;

struct PermissionCase {
  K kind;
  Requester requester;
  // Three states: empty when nothing was answered yet, true for an earlier allow, false for an
  // earlier block. For the home site and the camera, empty gives kAsk while false gives kDeny.
  std::optional<bool> remembered;
  O expected;
};

class PermissionTable : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(PermissionTable, KindTimesRequester) {
  const auto& c = GetParam();
  EXPECT_EQ(decide_permission({c.kind, c.requester, c.remembered}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PermissionTable,
    ::testing::Values(
        // The home site is asked once per kind; the answer then stands.
        PermissionCase{K::kNotifications, kHome, std::nullopt, O::kAsk},
        PermissionCase{K::kGeolocation, kHome, std::nullopt, O::kAsk},
        PermissionCase{K::kCamera, kHome, std::nullopt, O::kAsk},
        PermissionCase{K::kMicrophone, kHome, std::nullopt, O::kAsk},
        // Clipboard reads: refused without a prompt, whatever was answered before.
        PermissionCase{K::kClipboardRead, kHome, std::nullopt, O::kDeny},
        PermissionCase{K::kClipboardRead, kHome, true, O::kDeny},
        PermissionCase{K::kNotifications, kHome, true, O::kAllow},
        PermissionCase{K::kCamera, kHome, false, O::kDeny},
        PermissionCase{K::kOther, kHome, std::nullopt, O::kDeny},
        PermissionCase{K::kOther, kHome, true, O::kDeny},
        // Anyone else: denied at once, whatever the home site was granted.
        PermissionCase{K::kNotifications, kOther, std::nullopt, O::kDeny},
        PermissionCase{K::kNotifications, kOther, true, O::kDeny},
        PermissionCase{K::kGeolocation, kOther, true, O::kDeny},
        PermissionCase{K::kCamera, kOther, std::nullopt, O::kDeny},
        PermissionCase{K::kMicrophone, kOther, true, O::kDeny},
        PermissionCase{K::kClipboardRead, kOther, std::nullopt, O::kDeny}));

TEST(AnsweredOrigins, OnlyTheHomeHostsOverHttpsAndOnlyOnceAnswered) {
  const Site site("velmor.io");
  // An unanswered site must land in neither list. Empty is not the same as false, which fills the
  // denied list below.
  EXPECT_TRUE(answered_origins(site, std::nullopt).allowed.empty());
  EXPECT_TRUE(answered_origins(site, std::nullopt).denied.empty());
  // Whole vectors are compared, so the order counts: the bare host first, then the www host, both
  // without a trailing slash.
  const std::vector<std::string> home{"https://velmor.io", "https://www.velmor.io"};
  EXPECT_EQ(answered_origins(site, true).allowed, home);
  EXPECT_TRUE(answered_origins(site, true).denied.empty());
  EXPECT_EQ(answered_origins(site, false).denied, home);
  // A shell given no site hands nothing over.
  EXPECT_TRUE(answered_origins(Site(), true).allowed.empty());
}

TEST(PermissionPrompt, NamesTheHostAndWhatItWants) {
  EXPECT_EQ(permission_prompt_text("velmor.io", K::kNotifications), "velmor.io wants to show notifications");
  EXPECT_EQ(permission_prompt_text("velmor.io", K::kMicrophone), "velmor.io wants to use your microphone");
}

TEST(PermissionPrompt, OnlyAnAnswerIsRemembered) {
  struct Case {
    PromptEnd end;
    PromptOutcome expected;
  };
  // kBlock and kNotNow both refuse the request at hand. Only the remember flag tells them apart:
  // after kNotNow nothing is kept.
  for (const Case& c : {Case{PromptEnd::kAllow, {.allowed = true, .remember = true}},
                        Case{PromptEnd::kBlock, {.allowed = false, .remember = true}},
                        Case{PromptEnd::kNotNow, {.allowed = false, .remember = false}}}) {
    // The three cases share one expectation, so the trace is what tells a failing one from the
    // others.
    SCOPED_TRACE(static_cast<int>(c.end));
    EXPECT_EQ(prompt_outcome(c.end), c.expected);
  }
}

// Gives each test a folder of its own, named after the test, so that tests of this suite running
// side by side in separate processes do not read each other's answers.
class PermissionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("velmor-permissions-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that ended before TearDown leaves its files behind. Old answers would break the tests
    // that start by expecting none.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  // Removing the folder deletes symbolic links in it as links; their targets are not followed.
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(PermissionStoreTest, AnswersOutliveTheStore) {
  {
    // The inner scope ends this store before the next one opens, so the second can know the
    // answers only from the file.
    PermissionStore store(folder_.string());
    // The folder is still empty here: no file simply means no answers.
    EXPECT_FALSE(store.answer(K::kNotifications).has_value());
    ASSERT_TRUE(store.remember(K::kNotifications, true));
    ASSERT_TRUE(store.remember(K::kCamera, false));
  }
  const PermissionStore reopened(folder_.string());
  EXPECT_EQ(reopened.answer(K::kNotifications), std::optional<bool>(true));
  // A stored refusal must come back as false, not as an empty optional, which would read as never
  // answered.
  EXPECT_EQ(reopened.answer(K::kCamera), std::optional<bool>(false));
  EXPECT_FALSE(reopened.answer(K::kGeolocation).has_value());
}

TEST_F(PermissionStoreTest, AMalformedFileGrantsNothing) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // store reads it. The text is wrong in two ways: "yes" is not a boolean and the closing brace is
  // absent. The camera entry looks fine by itself but must not be salvaged from a file that does
  // not parse.
  std::ofstream(folder_ / PermissionStore::kFileName) << R"({"notifications": "yes", "camera": true)";
  const PermissionStore store(folder_.string());
  EXPECT_FALSE(store.answer(K::kNotifications).has_value());
  EXPECT_FALSE(store.answer(K::kCamera).has_value());
}

// Kinds that are never remembered have no key; a file that answers the empty
// key (with or without a byte-order mark) must not answer them either.
TEST_F(PermissionStoreTest, AnEmptyKeyAnswersNoKind) {
  // The second text is an ordinary literal because a raw string would keep the escapes for the
  // three mark bytes as plain characters.
  for (const char* text : {R"({"": true})", "\xEF\xBB\xBF{\"\": true}"}) {
    // Opening for output truncates, so the second pass replaces the first text instead of adding
    // to it.
    std::ofstream(folder_ / PermissionStore::kFileName) << text;
    const PermissionStore store(folder_.string());
    for (const K kind : {K::kNotifications, K::kGeolocation, K::kCamera, K::kMicrophone, K::kClipboardRead, K::kOther}) {
      EXPECT_FALSE(store.answer(kind).has_value()) << text << " answered kind " << static_cast<int>(kind);
    }
  }
}

// Sizes the string from the file and fills it in one read. Binary mode keeps the byte count equal
// to file_size where line ends are translated. A file that does not exist makes file_size throw,
// which fails the calling test.
std::string file_text(const std::filesystem::path& path) {
  std::string text(std::filesystem::file_size(path), '\0');
  std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

// A link left in the profile as the temporary file must not redirect the
// write: not to a file that exists, nor to one it would create.
TEST_F(PermissionStoreTest, ALinkPlantedAsTheTemporaryFileIsNotWrittenThrough) {
  // Has to be the name the store saves through. With another name the planted link would never be
  // met and the test would pass without proving anything.
  const auto temporary = folder_ / (std::string(PermissionStore::kFileName) + ".new");
  const auto victim = folder_ / "victim";
  const auto missing = folder_ / "created-through-the-link";
  std::ofstream(victim, std::ios::binary) << "precious";
  // A stale file there (a save cut short) is replaced, not appended to.
  std::ofstream(temporary, std::ios::binary) << "stale";
  {
    PermissionStore store(folder_.string());
    ASSERT_TRUE(store.remember(K::kMicrophone, false));
  }
  EXPECT_EQ(PermissionStore(folder_.string()).answer(K::kMicrophone), std::optional<bool>(false));
  EXPECT_FALSE(std::filesystem::exists(temporary));

  for (const auto& target : {victim, missing}) {
    SCOPED_TRACE(target.filename().string());
    // create_symlink fails when the name is taken. Removing a name that does not exist is no
    // error, so this is fine on either pass.
    std::filesystem::remove(temporary);
    std::error_code error;
    std::filesystem::create_symlink(target, temporary, error);
    // Some systems let only privileged users make links. The skip leaves the whole test, but the
    // stale-file half above has already run by then.
    if (error) GTEST_SKIP() << "cannot make a symbolic link here: " << error.message();

    PermissionStore store(folder_.string());
    ASSERT_TRUE(store.remember(K::kCamera, true));
    EXPECT_EQ(file_text(victim), "precious");
    // symlink_status looks at the name itself and follows nothing. A write through the dangling
    // link would have created this file.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(missing)));
    // Were the planted link itself moved into place as the answers' file, following it could still
    // look right. The unfollowed type must therefore be a regular file.
    const auto saved = std::filesystem::symlink_status(folder_ / PermissionStore::kFileName);
    EXPECT_EQ(saved.type(), std::filesystem::file_type::regular);
#ifndef _WIN32
    EXPECT_EQ(saved.permissions(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    EXPECT_EQ(PermissionStore(folder_.string()).answer(K::kCamera), std::optional<bool>(true));
    // Unfollowed again: for a dangling link a plain exists(path) reports false even while the link
    // is still there.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
  }
}

// With no folder the answers live in the store object alone. remember still returns true for a
// kind that can be kept, and false for kOther.
TEST(PermissionStore, WithoutAProfileAnswersLastTheRun) {
  PermissionStore store(std::nullopt);
  ASSERT_TRUE(store.remember(K::kGeolocation, true));
  EXPECT_EQ(store.answer(K::kGeolocation), std::optional<bool>(true));
  EXPECT_FALSE(store.remember(K::kOther, true));
}

}  // namespace
}  // namespace shell::policy
