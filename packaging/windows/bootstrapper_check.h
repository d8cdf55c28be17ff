#pragma once
// The setup's check of a downloaded installer before it runs: the file is
// held open so that nobody can change, replace or delete it between the
// check and the run; its Authenticode signature must verify (whole chain,
// Windows' default revocation checking) and its signer must be the expected
// publisher. Used by verify_and_run.cpp, which the setup packs.

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

#include "shell/platform/win/handles.h"

namespace velmor::setup {

// `path` opened for reading, shared for reading only: while the handle
// lives no one can open the file for writing or deleting (nor rename it),
// and a file someone already has open for writing cannot be opened.
// Empty (with GetLastError set) when the file cannot be held.
shell::win::KernelHandle hold_for_check(const std::wstring& path);

struct SignatureCheck {
  bool trusted = false;
  // The leaf certificate's subject name, when the file carries a signature
  // that could be read.
  std::optional<std::wstring> signer;
  // Why the file is not trusted (empty when it is).
  std::wstring failure;
};

// Verifies the Authenticode signature of the held file at `path` with
// WinVerifyTrust (WINTRUST_ACTION_GENERIC_VERIFY_V2, no UI, revocation
// checked for the whole chain), applies the Authenticode chain policy to
// the signer's chain once more (Wine's WinVerifyTrust skips it), and reads
// the signer. `file` must be the
// handle from hold_for_check: the check reads the file through it.
SignatureCheck check_signature(const std::wstring& path, HANDLE file);

// The verdict on a checked file: an empty string when it may run, else the
// reason it may not.
std::wstring refusal(const SignatureCheck& check, const std::wstring& required_signer);

struct RunOutcome {
  enum class Kind { kExited, kNotStarted, kTimedOut } kind = Kind::kNotStarted;
  DWORD exit_code = 0;  // kExited: the program's; kNotStarted: GetLastError
};

// Runs `program` with `arguments` (already quoted as a command-line tail),
// waits at most `limit` and ends it when the limit passes.
RunOutcome run_with_time_limit(const std::wstring& program, const std::wstring& arguments,
                               std::chrono::milliseconds limit);

// "0x800B0100 (No signature was present in the subject.)": the code, then
// the system's text for it where it has one.
std::wstring describe_status(LONG status);

}  // namespace velmor::setup
