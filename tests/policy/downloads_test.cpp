/*
 * Checks the download rules as plain functions of their input: whether a download is saved and
 * under which name, which window shows it, and the texts for its progress, failure and folded
 * rows. Most rules are tables of cases, run either as parameterized tests or as loops inside one
 * test. Only DownloadRate keeps state between calls, so its tests feed it samples in time order.
 * Time is passed in as fixed points, so no result depends on when the tests run.
 */
#include "shell/policy/downloads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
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
  // The address ends in x, a name that differs from the suggestions, so a result of report.csv
  // shows that a usable suggestion wins over the address.
  const auto decision = decide_download({c.requester, c.suggested, "https://velmor.test/files/x"});
  EXPECT_EQ(decision.outcome, c.outcome);
  EXPECT_EQ(decision.file_name, c.file_name);
}

INSTANTIATE_TEST_SUITE_P(Requesters, DownloadDecisionTable,
                         ::testing::Values(DecisionCase{Requester::kHome, "report.csv", DownloadOutcome::kSave, "report.csv"},
                                           DecisionCase{Requester::kHome, "../x", DownloadOutcome::kSave, "x"},
                                           DecisionCase{Requester::kOther, "report.csv", DownloadOutcome::kCancel, ""},
                                           DecisionCase{Requester::kOther, "evil.desktop", DownloadOutcome::kCancel, ""}));

// suggested is a std::string because one row holds a zero byte: its length, 12, is given
// explicitly, as a plain literal would end after the first three characters.
struct NameCase {
  std::string suggested;
  const char* url;
  std::string expected;
};

class SafeNameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeNameTable, HostileNamesBecomeOneHarmlessFileName) {
  const auto& c = GetParam();
  EXPECT_EQ(safe_file_name(c.suggested, c.url), c.expected);
}

// Only the part after the last slash or backslash counts, and leading dots and spaces go. Control
// and invisible characters are removed, while characters Windows forbids become one underscore
// each: the five after "now" give five underscores. A device name gets an underscore in front. If
// nothing usable is left, as with "..", the last part of the address's path is taken. In the AUX
// row the cut to 200 bytes removes the x and leaves a device name, so the prefix is added after
// the cut, and 4 + 192 + 4 bytes is again 200.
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
        // Device names in any case, with an extension, with the dots and
        // spaces Windows drops before it, and with superscript digits.
        NameCase{"conin$.txt", "", "_conin$.txt"},
        NameCase{"CONOUT$", "", "_CONOUT$"},
        NameCase{"Con . .txt", "", "_Con . .txt"},
        NameCase{"aux..tar.gz", "", "_aux..tar.gz"},
        NameCase{"COM\xC2\xB9", "", "_COM\xC2\xB9"},
        NameCase{"com\xC2\xB2.log", "", "_com\xC2\xB2.log"},
        NameCase{"LPT\xC2\xB3 .txt", "", "_LPT\xC2\xB3 .txt"},
        NameCase{"lpt\xC2\xB9", "", "_lpt\xC2\xB9"},
        NameCase{"COM\xC2\xB9x.txt", "", "COM\xC2\xB9x.txt"},
        NameCase{"COM\xC2\xB4.txt", "", "COM\xC2\xB4.txt"},  // an acute accent is no digit
        NameCase{"conin$x", "", "conin$x"},
        NameCase{"COM10", "", "COM10"},
        // Separators and invisible fillers that would hide part of a name.
        NameCase{"a\xE2\x80\xA8" "b\xE2\x80\xA9.txt", "", "ab.txt"},
        NameCase{"report\xE3\x85\xA4\xE3\x85\xA4\xE3\x85\xA4.pdf.exe", "", "report.pdf.exe"},
        NameCase{"\xE1\x85\x9F\xE1\x85\xA0\xEF\xBE\xA0x.txt", "", "x.txt"},
        NameCase{"a\xE1\xA0\x8E" "b\xEF\xBB\xBF" "c\xE2\x81\xA4" "d\xC2\xAD" "e\xF3\xA0\x80\x81.txt", "", "abcde.txt"},
        NameCase{"\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAC.txt", "", "txt"},
        // Bytes that are not UTF-8 (Latin-1, a cut sequence, an overlong '/',
        // a surrogate) do not reach the file system.
        NameCase{"r\xE9sum\xE9.pdf", "", "r_sum_.pdf"},
        NameCase{"a\xE2\x80", "", "a__"},
        NameCase{"x\xC0\xAFy", "", "x__y"},
        NameCase{"\xED\xA0\x80.txt", "", "___.txt"},
        // A cut at the length limit is trimmed again, and checked again.
        NameCase{std::string(199, 'a') + " " + std::string(60, 'b'), "", std::string(199, 'a')},
        NameCase{std::string(198, 'a') + ". " + std::string(60, 'b'), "", std::string(198, 'a')},
        NameCase{"AUX" + std::string(197, ' ') + "x.txt", "", "_AUX" + std::string(192, ' ') + ".txt"},
        NameCase{"", "https://velmor.test/files/data.bin?token=1#x", "data.bin"},
        NameCase{"", "https://velmor.test", "download"},
        NameCase{"", "", "download"},
        NameCase{"/", "", "download"}));

// The input is 300 + 4 bytes. The extension keeps its 4 bytes and the stem is cut to 196, which is
// 98 characters of two bytes each, so the result ends in a whole character before ".tar".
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

// The number 0 stands for the name unchanged. Otherwise the number goes before the last dot only,
// so archive.tar.gz becomes archive.tar (2).gz, and a name without a dot gets it at the end.
TEST_P(NumberedNameTable, NumbersGoBeforeTheExtension) {
  EXPECT_EQ(numbered_file_name(GetParam().name, GetParam().n), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, NumberedNameTable,
                         ::testing::Values(NumberedCase{"report.csv", 0, "report.csv"},
                                           NumberedCase{"report.csv", 1, "report (1).csv"},
                                           NumberedCase{"report.csv", 12, "report (12).csv"},
                                           NumberedCase{"archive.tar.gz", 2, "archive.tar (2).gz"},
                                           NumberedCase{"README", 1, "README (1)"}));

// The opener takes over only if three things hold together: a page opened the window, it shows no
// document, and the opener is still open. Each of the other rows breaks at least one of them and
// expects the window to keep its own bar.
TEST(DownloadWindowTable, AWindowOpenedForADownloadAloneGivesItToItsOpener) {
  struct Case {
    bool opened_by_page;
    bool shows_document;
    bool opener_open;
    DownloadWindowOutcome outcome;
  };
  constexpr auto kOwn = DownloadWindowOutcome::kOwnBar;
  const Case cases[] = {
      {true, false, true, DownloadWindowOutcome::kOpenerBarAndCloseWindow},
      {true, true, true, kOwn},     // the window shows a page: it stays
      {true, false, false, kOwn},   // no opener to show it: the window stays
      {false, false, false, kOwn},  // a window of the settings
      {false, true, false, kOwn},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_download_window({c.opened_by_page, c.shows_document, c.opener_open}), c.outcome)
        << "opened by a page " << c.opened_by_page << ", shows a document " << c.shows_document << ", opener open "
        << c.opener_open;
  }
}

using namespace std::chrono_literals;

// Units are decimal, and the larger of received and total picks the unit for both, so 40'000 of
// 6'000'000 is 0.04 MB and reads 0.0. Below 100 a number has one decimal. Time left is in seconds
// up to 59, then in minutes and hours rounded up: 61 s gives 2 min, and 5400 s, one and a half
// hours, gives 2 h.
TEST(DownloadProgressText, ShowsOnlyWhatIsKnownInTheUnitOfTheLargerSize) {
  struct Case {
    std::uint64_t received;
    std::optional<std::uint64_t> total;
    std::optional<std::chrono::seconds> left;
    const char* text;
  };
  const Case cases[] = {
      {2'100'000, 6'000'000, 6s, "2.1 of 6.0 MB \u00B7 6 s left"},
      {2'100'000, 6'000'000, std::nullopt, "2.1 of 6.0 MB"},        // no rate yet
      {2'100'000, std::nullopt, std::nullopt, "2.1 MB"},             // the server gave no size
      {340'000, 800'000, 2s, "340 of 800 kB \u00B7 2 s left"},        // whole numbers from 100 up
      {40'000, 6'000'000, 59s, "0.0 of 6.0 MB \u00B7 59 s left"},     // the total's unit
      {512, 900, std::nullopt, "512 of 900 bytes"},
      {0, std::nullopt, std::nullopt, "0 bytes"},
      {999, 1000, 1s, "1.0 of 1.0 kB \u00B7 1 s left"},
      {1'500'000'000, 4'200'000'000, 60s, "1.5 of 4.2 GB \u00B7 1 min left"},
      {1'000, 100'000'000, 61s, "0.0 of 100 MB \u00B7 2 min left"},  // minutes round up
      {1'000, 100'000'000, 3599s, "0.0 of 100 MB \u00B7 60 min left"},
      {1'000, 100'000'000, 5400s, "0.0 of 100 MB \u00B7 2 h left"},
      {99'960'000, 100'000'000, 1s, "100 of 100 MB \u00B7 1 s left"},  // 99.96 does not read "100.0"
      {7'000'000, 6'000'000, std::nullopt, "7.0 of 6.0 MB"},          // more than announced
  };
  for (const Case& c : cases) {
    EXPECT_EQ(download_progress_text({c.received, c.total, c.left}), c.text) << c.received;
  }
}

// Each test gets its own fixture and so a DownloadRate without samples.
class DownloadRateTest : public ::testing::Test {
 protected:
  const DownloadClock::time_point start_ = DownloadClock::time_point{} + 1000h;
  DownloadRate rate_;
};

TEST_F(DownloadRateTest, KnowsNoTimeLeftBeforeAnIntervalOrWithoutATotal) {
  EXPECT_EQ(rate_.time_left(0, 1000), std::nullopt);
  rate_.add(0, start_);
  // This sample must not become the new starting point. The next one is measured from the first,
  // 1000 bytes in 1 s, which gives the 1000.0 expected below; measured from here it would be 500
  // bytes in 0.9 s, about 556.
  rate_.add(500, start_ + 100ms);  // too short to measure
  EXPECT_EQ(rate_.time_left(500, 1000), std::nullopt);
  rate_.add(1000, start_ + 1s);
  ASSERT_TRUE(rate_.bytes_per_second().has_value());
  EXPECT_DOUBLE_EQ(*rate_.bytes_per_second(), 1000.0);
  EXPECT_EQ(rate_.time_left(1000, std::nullopt), std::nullopt);
  // 3000 bytes remain at 1000 bytes per second.
  EXPECT_EQ(rate_.time_left(1000, 4000), 3s);
  EXPECT_EQ(rate_.time_left(1000, 3500), 3s);  // 2.5 s rounds up
}

TEST_F(DownloadRateTest, OneBurstMovesTheEstimateOnlyPartOfTheWay) {
  rate_.add(0, start_);
  rate_.add(1000, start_ + 1s);  // 1000 B/s
  rate_.add(11000, start_ + 2s);  // a burst of 10000 B/s
  ASSERT_TRUE(rate_.bytes_per_second().has_value());
  // A new measurement moves the estimate by kWeight of the difference: 10000 - 1000 = 9000. The
  // first measurement is taken over whole, as there is nothing to blend it with.
  EXPECT_NEAR(*rate_.bytes_per_second(), 1000 + DownloadRate::kWeight * 9000, 1e-6);
  // A stall lowers it, and a long one leaves no rate to go by.
  for (int second = 3; second < 200; ++second) rate_.add(11000, start_ + std::chrono::seconds(second));
  // Samples without progress measure 0 and shrink the estimate step by step. value_or lets the
  // test pass whether a tiny rate remains or none; what counts is that no time is given for the
  // 9000 bytes still to come.
  EXPECT_LT(rate_.bytes_per_second().value_or(0), 1.0);
  EXPECT_EQ(rate_.time_left(11000, 20000), std::nullopt);
}

TEST_F(DownloadRateTest, ASampleThatGoesBackStartsOver) {
  rate_.add(0, start_);
  rate_.add(5000, start_ + 1s);
  rate_.add(100, start_ + 2s);  // the engine started the download again
  rate_.add(600, start_ + 3s);
  // The drop from 5000 to 100 bytes only resets the starting point and is not measured as a
  // negative rate. The old estimate of 5000 survives, and the next sample, 500 bytes in 1 s, is
  // blended into it.
  EXPECT_DOUBLE_EQ(rate_.bytes_per_second().value_or(0), 5000 + DownloadRate::kWeight * (500 - 5000));
}

// A known cause follows the word Failed after a dash, and kOther leaves the word alone. Cancelling
// is worded apart, not as a failure.
TEST(DownloadFailureText, SaysWhyInPlainWords) {
  EXPECT_EQ(download_failure_text(DownloadFailure::kCancelled), "Cancelled");
  EXPECT_EQ(download_failure_text(DownloadFailure::kNetworkLost), "Failed \u2014 network lost");
  EXPECT_EQ(download_failure_text(DownloadFailure::kDiskFull), "Failed \u2014 disk full");
  EXPECT_EQ(download_failure_text(DownloadFailure::kCannotWrite), "Failed \u2014 cannot write the file");
  EXPECT_EQ(download_failure_text(DownloadFailure::kOther), "Failed");
}

TEST(DownloadRowFolding, SavedRowsFoldAfterAWhileUnlessPointedAt) {
  const DownloadClock::time_point now = DownloadClock::time_point{} + 1000h;
  struct Case {
    const char* what;
    std::optional<DownloadClock::duration> saved_ago;  // nothing: running or failed
    bool pointer_on_bar;
    bool folds;
  };
  // The limit is inclusive: at exactly kFoldSavedAfter the row folds, 1 ms earlier it does not.
  // The pointer on the bar overrides any age.
  const Case cases[] = {
      {"running or failed", std::nullopt, false, false},
      {"just saved", 0s, false, false},
      {"saved just inside the time", kFoldSavedAfter - 1ms, false, false},
      {"saved the time ago", kFoldSavedAfter, false, true},
      {"saved long ago", 10min, false, true},
      {"saved long ago, pointed at", 10min, true, false},
      {"saved in the future", -1s, false, false},
  };
  for (const Case& c : cases) {
    std::optional<DownloadClock::time_point> saved_at;
    // Without an age saved_at stays empty, so the row does not fold. An age of -1s gives a time
    // after now, which must not fold either.
    if (c.saved_ago) saved_at = now - *c.saved_ago;
    EXPECT_EQ(row_folds({saved_at, c.pointer_on_bar, now}), c.folds) << c.what;
  }
}

// The name is used for a single file only; from two files on it is ignored and the count is shown.
TEST(FoldedDownloadsText, NamesOneFileAndCountsMore) {
  EXPECT_EQ(folded_downloads_text(1, "report.pdf"), "report.pdf saved");
  EXPECT_EQ(folded_downloads_text(1, ""), "1 file saved");
  EXPECT_EQ(folded_downloads_text(2, "report.pdf"), "2 files saved");
  EXPECT_EQ(folded_downloads_text(3, ""), "3 files saved");
}

}  // namespace
}  // namespace shell::policy
