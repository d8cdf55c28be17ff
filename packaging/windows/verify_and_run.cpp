// The setup's runner for the downloaded WebView2 bootstrapper:
//   verify_and_run.exe FILE
// holds FILE open against changes, verifies its Authenticode signature and
// its signer, and only then runs it with "/silent /install" under a time
// limit. A file that fails the check is deleted and never run. Prints one
// line for the setup's details and exits with:
//   0 the bootstrapper ran and succeeded     1 refused (deleted, not run)
//   2 it ran and failed                      3 it could not be started
//   4 it did not finish in time (ended)     64 wrong use
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "packaging/windows/bootstrapper_check.h"

#ifndef VELMOR_REQUIRED_SIGNER
#define VELMOR_REQUIRED_SIGNER L"Microsoft Corporation"
#endif
#ifndef VELMOR_BOOTSTRAPPER_TIME_LIMIT_MS
#define VELMOR_BOOTSTRAPPER_TIME_LIMIT_MS 600000
#endif

namespace {

enum ExitCode : int { kSucceeded = 0, kRefused = 1, kFailed = 2, kNotStarted = 3, kTimedOut = 4, kUsage = 64 };

// nsExec reads a program's output in the ANSI code page.
void say(const std::wstring& line) {
  const std::wstring text = line + L"\r\n";
  const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  if (size <= 0) return;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

std::wstring win32_error(DWORD code) { return velmor::setup::describe_status(static_cast<LONG>(code)); }

int refuse(const std::wstring& path, const std::wstring& reason) {
  // The verdict first: the setup's details list shows the start of a line.
  const bool deleted = DeleteFileW(path.c_str()) != FALSE;
  say(L"Refused the WebView2 Runtime installer (" +
      (deleted ? std::wstring(L"deleted, not run") : L"not run; not deleted: error " + win32_error(GetLastError())) +
      L"): " + reason + L".");
  return kRefused;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    say(L"usage: verify_and_run FILE");
    return kUsage;
  }
  const std::wstring path = argv[1];
  using namespace velmor::setup;

  int result = kSucceeded;
  std::wstring refused_because;
  {
    const auto file = hold_for_check(path);
    if (!file) return refuse(path, L"it cannot be held against changes (error " + win32_error(GetLastError()) + L")");
    const SignatureCheck check = check_signature(path, file.get());
    if (const std::wstring reason = refusal(check, VELMOR_REQUIRED_SIGNER); !reason.empty()) {
      // The handle closes (at the end of the scope) before the file is
      // deleted.
      refused_because = reason;
    } else {
      // Still held while it runs: what was checked is what runs.
      const RunOutcome outcome = run_with_time_limit(path, L"/silent /install",
                                                     std::chrono::milliseconds(VELMOR_BOOTSTRAPPER_TIME_LIMIT_MS));
      switch (outcome.kind) {
        case RunOutcome::Kind::kExited:
          if (outcome.exit_code == 0) {
            say(L"The WebView2 Runtime installer (signed by " + *check.signer + L") succeeded.");
          } else {
            result = kFailed;
            say(L"The WebView2 Runtime installer failed (exit code " + std::to_wstring(outcome.exit_code) + L").");
          }
          break;
        case RunOutcome::Kind::kNotStarted:
          result = kNotStarted;
          say(L"Could not start the WebView2 Runtime installer (error " + win32_error(outcome.exit_code) + L").");
          break;
        case RunOutcome::Kind::kTimedOut:
          result = kTimedOut;
          say(L"The WebView2 Runtime installer did not finish within " +
              std::to_wstring(VELMOR_BOOTSTRAPPER_TIME_LIMIT_MS / 1000) + L" s and was ended.");
          break;
      }
    }
  }
  if (!refused_because.empty()) return refuse(path, refused_because);
  DeleteFileW(path.c_str());  // done with; the setup's temporary folder goes too
  return result;
}
