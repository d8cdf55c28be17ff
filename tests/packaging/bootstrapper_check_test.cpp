// The setup's check of the downloaded bootstrapper, under Wine: holding the
// file, the signature verdicts on the stand-ins sign_samples.sh made (no
// test root is trusted in this prefix), the refusal rule, the time limit,
// and the runner program as the setup calls it.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "packaging/windows/bootstrapper_check.h"
#include "shell/platform/win/text.h"

namespace {

using velmor::setup::check_signature;
using velmor::setup::hold_for_check;
using velmor::setup::refusal;
using velmor::setup::RunOutcome;
using velmor::setup::run_with_time_limit;
using velmor::setup::SignatureCheck;
namespace fs = std::filesystem;

// Build-tree paths arrive as Unix paths; Wine maps Z: to /.
fs::path from_build(const char* unix_path) { return fs::path(L"Z:" + shell::win::to_utf16(unix_path)); }

// Tests that alter or delete a sample work on a copy in their scratch folder, so these files stay
// as they were built.
const fs::path kSamples = from_build(VELMOR_SIGNED_SAMPLES);
const fs::path kStandIn = from_build(VELMOR_STAND_IN);

// A folder of its own for each test, deleted with its content at the end of the scope. Declare it
// before objects that use files in it, so that they are destroyed first.
class ScratchFolder {
 public:
  ScratchFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id separates test programs running at the same time, the counter separates
    // folders within one: process 312's second folder is velmor-check-312-2.
    path_ = fs::path(temp) / (L"velmor-check-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter_));
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    // The error_code overload does not report a failed removal by throwing, which would end the
    // program from a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

std::vector<char> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stand-in records every run in this file (inherited by children).
class RunRecord {
 public:
  explicit RunRecord(const fs::path& folder) : path_(folder / L"runs.txt") {
    // Children copy the environment when they are started, so the record has to exist before the
    // program under test is launched.
    SetEnvironmentVariableW(L"VELMOR_BOOTSTRAPPER_RECORD", path_.c_str());
  }
  // A null value deletes the variable, so programs started by later tests do not write to this
  // test's folder.
  ~RunRecord() { SetEnvironmentVariableW(L"VELMOR_BOOTSTRAPPER_RECORD", nullptr); }
  std::string text() const {
    const auto bytes = read_all(path_);
    return {bytes.begin(), bytes.end()};
  }

 private:
  fs::path path_;
};

TEST(HoldForCheck, KeepsOutWritersDeletersAndRenamersButNotTheProgramStart) {
  ScratchFolder folder;
  const fs::path file = folder.path() / L"setup.exe";
  // The temporary stream closes at the end of the statement. Left open, it would count as a writer
  // and the hold below would fail.
  std::ofstream(file) << "original";
  {
    const auto held = hold_for_check(file.wstring());
    ASSERT_TRUE(held);

    // This open shares reading, writing and deleting, so a refusal can only come from what the
    // hold itself does not share.
    HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "opened for writing while held";
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    // Deleting and renaming both need delete access to the file, and so does replacing it with
    // another one; the hold has to block all three routes.
    EXPECT_FALSE(DeleteFileW(file.c_str())) << "deleted while held";
    EXPECT_FALSE(MoveFileExW(file.c_str(), (folder.path() / L"other.exe").c_str(), 0)) << "renamed while held";
    const fs::path planted = folder.path() / L"planted.exe";
    std::ofstream(planted) << "planted";
    EXPECT_FALSE(MoveFileExW(planted.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) << "replaced while held";

    // What starting the program asks for.
    HANDLE reader = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_EXECUTE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    // The open above does not share writing, so it can succeed only if the hold has no write
    // access itself. With such access, the checked program could not be started while held.
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  }
  // The hold ended with the block. The content shows that the planted file did not get through,
  // and the deletion shows that the lock is gone.
  const auto content = read_all(file);
  EXPECT_EQ(std::string(content.begin(), content.end()), "original");
  EXPECT_TRUE(DeleteFileW(file.c_str())) << "still locked after the hold ended";
}

// The opposite order: the writer is there first and shares everything, yet the hold must fail.
// Otherwise that writer could still change the file after it was checked. Once the writer closes,
// the same call succeeds.
TEST(HoldForCheck, AFileSomeoneIsWritingCannotBeHeld) {
  ScratchFolder folder;
  const fs::path file = folder.path() / L"setup.exe";
  std::ofstream(file) << "being written";
  HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(hold_for_check(file.wstring()));
  CloseHandle(writer);
  EXPECT_TRUE(hold_for_check(file.wstring()));
}

// ---- signatures ---------------------------------------------------------------------

struct SignatureCase {
  const wchar_t* sample;
  bool flip_a_byte;  // of a copy, after signing
  // Can be set for an untrusted file: the name is reported even when the chain's root is not
  // trusted, but not for an unsigned or altered file.
  std::optional<std::wstring> signer;
  const wchar_t* status;  // the failure's code
};

// GoogleTest finds this overload through the type's namespace and uses it to name the row in
// failure messages.
void PrintTo(const SignatureCase& c, std::ostream* out) {
  *out << shell::win::to_utf8(c.sample) << (c.flip_a_byte ? " (changed after signing)" : "");
}

class SignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTest, IsNotTrustedWithoutATrustedRoot) {
  const SignatureCase& c = GetParam();
  ScratchFolder folder;
  const fs::path file = folder.path() / L"setup.exe";
  ASSERT_TRUE(fs::copy_file(kSamples / c.sample, file));
  // The stream opens for both reading and writing, so the rest of the file is kept. XOR with a
  // non-zero value changes whatever byte is there, for example 0x00 to 0x5a. The stream closes
  // with this block, before the hold, which refuses a file that is open for writing.
  if (c.flip_a_byte) {
    std::fstream patch(file, std::ios::in | std::ios::out | std::ios::binary);
    patch.seekg(0x1200);
    const char old = static_cast<char>(patch.get());
    // Reading moved the position one byte on, and a file stream needs a seek between reading and
    // writing.
    patch.seekp(0x1200);
    patch.put(static_cast<char>(old ^ 0x5a));
  }
  const auto held = hold_for_check(file.wstring());
  ASSERT_TRUE(held);
  // The hold lives until the end of the test, so the file cannot be exchanged while its signature
  // is being checked.
  const SignatureCheck check = check_signature(file.wstring(), held.get());
  EXPECT_FALSE(check.trusted);
  EXPECT_EQ(check.signer, c.signer);
  // Only the start is compared, because text may follow the code.
  EXPECT_THAT(shell::win::to_utf8(check.failure), ::testing::StartsWith(shell::win::to_utf8(c.status)));
}

// The self-signed sample carries the name the refusal rule asks for, which shows that a name alone
// brings no trust. The last row is the second row's file with one byte changed: the signer is no
// longer reported and the code moves from 0x800B0109 to 0x80096010.
INSTANTIATE_TEST_SUITE_P(
    Samples, SignatureTest,
    ::testing::Values(
        SignatureCase{L"unsigned.exe", false, std::nullopt, L"0x800B0100"},  // TRUST_E_NOSIGNATURE
        // Wine's WinVerifyTrust passes these two; the chain policy does not.
        SignatureCase{L"signed-by-test-signer.exe", false, L"Velmor Test Signer", L"0x800B0109"},  // untrusted root
        SignatureCase{L"self-signed-microsoft.exe", false, L"Microsoft Corporation", L"0x800B0109"},
        SignatureCase{L"signed-by-test-signer.exe", true, std::nullopt, L"0x80096010"}));  // TRUST_E_BAD_DIGEST

struct RefusalCase {
  const char* name;
  SignatureCheck check;
  bool refused;
  const wchar_t* reason_mentions;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// An empty reason means the file may run. That takes a trusted signature, a readable signer and
// exactly the required name.
TEST_P(RefusalTest, RunsOnlyAVerifiedFileOfTheRequiredSigner) {
  const RefusalCase& c = GetParam();
  const std::wstring reason = refusal(c.check, L"Microsoft Corporation");
  EXPECT_EQ(!reason.empty(), c.refused);
  EXPECT_NE(reason.find(c.reason_mentions), std::wstring::npos) << shell::win::to_utf8(reason);
}

// The right name does not make up for a missing trusted signature. The name is compared whole and
// with its case, so both "Microsoft Corporation Ltd" and "microsoft corporation" are refused.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, RefusalTest,
    ::testing::Values(
        RefusalCase{"unsigned", {false, std::nullopt, L"0x800B0100 (none)"}, true, L"0x800B0100 (none)"},
        RefusalCase{"right name, untrusted", {false, L"Microsoft Corporation", L"0x800B0109"}, true, L"0x800B0109"},
        RefusalCase{"trusted, no readable signer", {true, std::nullopt, L""}, true, L"cannot be read"},
        RefusalCase{"trusted, another signer", {true, L"Contoso Ltd", L""}, true, L"Contoso Ltd"},
        RefusalCase{"trusted, a longer name", {true, L"Microsoft Corporation Ltd", L""}, true, L"Corporation Ltd"},
        RefusalCase{"trusted, other case", {true, L"microsoft corporation", L""}, true, L"microsoft corporation"},
        RefusalCase{"trusted, the signer", {true, L"Microsoft Corporation", L""}, false, L""}),
    [](const auto& test_case) {
      // Test names may hold only letters, digits and underscores, so other characters are
      // replaced: "trusted, another signer" becomes trusted__another_signer. The names must stay
      // different after that. The cast is needed because isalnum is undefined for negative values.
      std::string name;
      for (const char ch : std::string(test_case.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// ---- running ---------------------------------------------------------------------

TEST(RunWithTimeLimit, PassesTheArgumentsAndTheExitCode) {
  ScratchFolder folder;
  RunRecord record(folder.path());
  const RunOutcome outcome = run_with_time_limit(kStandIn.wstring(), L"/silent /install", std::chrono::seconds(60));
  EXPECT_EQ(outcome.kind, RunOutcome::Kind::kExited);
  EXPECT_EQ(outcome.exit_code, 0u);
  EXPECT_EQ(record.text(), "/silent /install\n");
}

// The record tells a program that was started and then ended from one that never started.
TEST(RunWithTimeLimit, EndsAProgramThatOutlastsTheLimit) {
  ScratchFolder folder;
  RunRecord record(folder.path());
  const RunOutcome outcome = run_with_time_limit(kStandIn.wstring(), L"/hang", std::chrono::milliseconds(1500));
  EXPECT_EQ(outcome.kind, RunOutcome::Kind::kTimedOut);
  EXPECT_EQ(record.text(), "/hang\n");  // it did start
}

TEST(RunWithTimeLimit, AMissingProgramIsNotStarted) {
  ScratchFolder folder;
  const RunOutcome outcome =
      run_with_time_limit((folder.path() / L"missing.exe").wstring(), L"/silent /install", std::chrono::seconds(5));
  EXPECT_EQ(outcome.kind, RunOutcome::Kind::kNotStarted);
  // If the program was not started, exit_code carries the Windows error instead of an exit code.
  EXPECT_EQ(outcome.exit_code, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// ---- the runner as the setup calls it ------------------------------------------------------

struct RunnerCase {
  const char* runner;  // a build path
  const wchar_t* sample;
  const char* says;
};

void PrintTo(const RunnerCase& c, std::ostream* out) {
  *out << fs::path(c.runner).filename().string() << " on " << shell::win::to_utf8(c.sample);
}

class RunnerTest : public ::testing::TestWithParam<RunnerCase> {};

TEST_P(RunnerTest, RefusesDeletesAndNeverRuns) {
  const RunnerCase& c = GetParam();
  ScratchFolder folder;
  RunRecord record(folder.path());
  const fs::path file = folder.path() / L"MicrosoftEdgeWebview2Setup.exe";
  ASSERT_TRUE(fs::copy_file(kSamples / c.sample, file));
  const fs::path output = folder.path() / L"output.txt";

  // The handle must be inheritable, and CreateProcessW must be told to pass handles on; without
  // both, the runner's output would not reach the file.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Without this flag, the handles set below are ignored.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  const std::wstring program = from_build(c.runner).wstring();
  // CreateProcessW may write to the command line, so it gets a modifiable string. Quoting keeps a
  // path with spaces as one argument.
  std::wstring command = shell::win::quote_argument(program) + L" " + shell::win::quote_argument(file.wstring());
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                             &process))
      << GetLastError();
  // The runner has its own inherited handle, so this copy is no longer needed.
  CloseHandle(out);
  // The exit code and the output are final only once the process has ended, so the test stops here
  // if it has not.
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);

  const auto said_bytes = read_all(output);
  const std::string said(said_bytes.begin(), said_bytes.end());
  EXPECT_EQ(exit_code, 1u) << said;
  EXPECT_THAT(said, ::testing::StartsWith("Refused the WebView2 Runtime installer (deleted, not run): "));
  EXPECT_THAT(said, ::testing::HasSubstr(c.says));
  // The runner itself has to delete the refused file; the scratch folder is cleaned up only later.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(record.text(), "") << "the stand-in ran";
}

INSTANTIATE_TEST_SUITE_P(
    Samples, RunnerTest,
    ::testing::Values(RunnerCase{VELMOR_RUNNER, L"unsigned.exe", "0x800B0100"},
                      RunnerCase{VELMOR_RUNNER, L"self-signed-microsoft.exe", "0x800B0109"},
                      RunnerCase{VELMOR_RUNNER, L"signed-by-test-signer.exe", "0x800B0109"},
                      // The test setup's runner wants this signer, and still
                      // refuses it while its root is not trusted.
                      RunnerCase{VELMOR_TEST_RUNNER, L"signed-by-test-signer.exe", "0x800B0109"}));

}  // namespace
