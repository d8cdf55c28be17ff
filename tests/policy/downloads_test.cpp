#include "shell/policy/downloads.h"

#include <gtest/gtest.h>

#include <string>

namespace shell::policy {
namespace {

struct DecisionCase {
  Requester requester;
  const char* suggested;
  DownloadOutcome outcome;
  const char* file_name;
};

class DownloadDecisionTable : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(DownloadDecisionTable, OnlyTheHomeSiteSaves) {
  const auto& c = GetParam();
  const auto decision = decide_download({c.requester, c.suggested, "https://velmor.test/files/x"});
  EXPECT_EQ(decision.outcome, c.outcome);
  EXPECT_EQ(decision.file_name, c.file_name);
}

INSTANTIATE_TEST_SUITE_P(Requesters, DownloadDecisionTable,
                         ::testing::Values(DecisionCase{Requester::kHome, "report.csv", DownloadOutcome::kSave, "report.csv"},
                                           DecisionCase{Requester::kHome, "../x", DownloadOutcome::kSave, "x"},
                                           DecisionCase{Requester::kOther, "report.csv", DownloadOutcome::kCancel, ""},
                                           DecisionCase{Requester::kOther, "evil.desktop", DownloadOutcome::kCancel, ""}));

struct NameCase {
  std::string suggested;
  const char* url;
  const char* expected;
};

class SafeNameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeNameTable, HostileNamesBecomeOneHarmlessFileName) {
  const auto& c = GetParam();
  EXPECT_EQ(safe_file_name(c.suggested, c.url), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    HostileNames, SafeNameTable,
    ::testing::Values(
        NameCase{"report.csv", "", "report.csv"},
        NameCase{"../x", "", "x"},
        NameCase{"../../../.config/autostart/x.desktop", "", "x.desktop"},
        NameCase{"a/b", "", "b"},
        NameCase{"C:\\Windows\\evil.exe", "", "evil.exe"},
        NameCase{".bashrc", "", "bashrc"},
        NameCase{"...  .profile", "", "profile"},
        NameCase{"..", "https://velmor.test/files/data.bin", "data.bin"},
        NameCase{std::string("a\nb\rc\td\x1b[31m.txt"), "", "abcd[31m.txt"},
        NameCase{std::string("nul\0byte.txt", 12), "", "nulbyte.txt"},
        NameCase{"invoice\xE2\x80\xAEtxt.exe", "", "invoicetxt.exe"},  // U+202E turns it into "…exe.txt" on screen
        NameCase{"zero\xE2\x80\x8Bwidth.txt", "", "zerowidth.txt"},
        NameCase{"c1\xC2\x85line.txt", "", "c1line.txt"},
        NameCase{"\xC3\xA9t\xC3\xA9.pdf", "", "\xC3\xA9t\xC3\xA9.pdf"},  // ordinary non-ASCII stays
        NameCase{"what?<now>|\"*:.txt", "", "what__now_____.txt"},
        NameCase{"trailing dots...", "", "trailing dots"},
        NameCase{"CON", "", "_CON"},
        NameCase{"com1.log", "", "_com1.log"},
        NameCase{"console.log", "", "console.log"},
        NameCase{"", "https://velmor.test/files/data.bin?token=1#x", "data.bin"},
        NameCase{"", "https://velmor.test", "download"},
        NameCase{"", "", "download"},
        NameCase{"/", "", "download"}));

TEST(SafeName, LongNamesKeepTheirExtensionAndWholeCharacters) {
  std::string stem;
  for (int i = 0; i < 150; ++i) stem += "\xC3\xA9";  // 300 bytes of two-byte characters
  const std::string name = safe_file_name(stem + ".tar", "");
  EXPECT_LE(name.size(), kMaxFileNameBytes);
  EXPECT_TRUE(name.ends_with("\xC3\xA9.tar")) << name;
  EXPECT_EQ(name.size(), 196u + 4u);
}

struct NumberedCase {
  const char* name;
  unsigned n;
  const char* expected;
};

class NumberedNameTable : public ::testing::TestWithParam<NumberedCase> {};

TEST_P(NumberedNameTable, NumbersGoBeforeTheExtension) {
  EXPECT_EQ(numbered_file_name(GetParam().name, GetParam().n), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, NumberedNameTable,
                         ::testing::Values(NumberedCase{"report.csv", 0, "report.csv"},
                                           NumberedCase{"report.csv", 1, "report (1).csv"},
                                           NumberedCase{"report.csv", 12, "report (12).csv"},
                                           NumberedCase{"archive.tar.gz", 2, "archive.tar (2).gz"},
                                           NumberedCase{"README", 1, "README (1)"}));

}  // namespace
}  // namespace shell::policy
