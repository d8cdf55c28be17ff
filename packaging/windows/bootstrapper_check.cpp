#include "packaging/windows/bootstrapper_check.h"

// wintrust.h needs wincrypt.h first.
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>

#include <cwchar>
#include <utility>

#include "shell/platform/win/text.h"

namespace velmor::setup {
namespace {

// The verification's state, released with WTD_STATEACTION_CLOSE however the
// check ends.
class TrustState {
 public:
  TrustState(const std::wstring& path, HANDLE file) {
    file_info_.cbStruct = sizeof file_info_;
    file_info_.pcwszFilePath = path.c_str();
    file_info_.hFile = file;
    data_.cbStruct = sizeof data_;
    data_.dwUIChoice = WTD_UI_NONE;
    data_.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data_.dwUnionChoice = WTD_CHOICE_FILE;
    data_.pFile = &file_info_;
    data_.dwStateAction = WTD_STATEACTION_VERIFY;
    // Windows' default: revocation checked for every certificate but the
    // root.
    data_.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
  }
  TrustState(const TrustState&) = delete;
  TrustState& operator=(const TrustState&) = delete;
  ~TrustState() {
    if (data_.hWVTStateData == nullptr) return;
    data_.dwStateAction = WTD_STATEACTION_CLOSE;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data_);
  }

  LONG verify() {
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    return WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data_);
  }

  // The first signer, when the provider got that far.
  CRYPT_PROVIDER_SGNR* signer() const {
    if (data_.hWVTStateData == nullptr) return nullptr;
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data_.hWVTStateData);
    return provider != nullptr ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  }

 private:
  WINTRUST_FILE_INFO file_info_{};
  WINTRUST_DATA data_{};
};

// The signer's leaf certificate's subject name.
std::optional<std::wstring> subject_name(CRYPT_PROVIDER_SGNR* signer) {
  CRYPT_PROVIDER_CERT* leaf = signer != nullptr ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
  const CERT_CONTEXT* certificate = leaf != nullptr ? leaf->pCert : nullptr;
  if (certificate == nullptr) return std::nullopt;
  const DWORD size = CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  if (size <= 1) return std::nullopt;  // the size counts the terminator
  std::wstring name(size, L'\0');
  CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), size);
  name.resize(size - 1);
  return name;
}

// The Authenticode chain policy over the chain the verification built. On
// Windows WinVerifyTrust has already applied it; Wine's WinVerifyTrust
// accepts any chain (an untrusted or self-signed root included), and this
// is what refuses those there.
LONG chain_policy_status(CRYPT_PROVIDER_SGNR* signer) {
  if (signer == nullptr || signer->pChainContext == nullptr) return TRUST_E_NOSIGNATURE;
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, signer->pChainContext, &policy, &status)) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  return static_cast<LONG>(status.dwError);
}

}  // namespace

shell::win::KernelHandle hold_for_check(const std::wstring& path) {
  // No FILE_SHARE_WRITE or FILE_SHARE_DELETE: writers, deleters and renamers
  // are shut out until the handle closes, and a writer already holding the
  // file makes this open fail. Starting the program needs only read
  // sharing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return shell::win::KernelHandle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

SignatureCheck check_signature(const std::wstring& path, HANDLE file) {
  TrustState state(path, file);
  LONG status = state.verify();
  if (status == ERROR_SUCCESS) status = chain_policy_status(state.signer());
  SignatureCheck check;
  check.trusted = status == ERROR_SUCCESS;
  check.signer = subject_name(state.signer());
  if (!check.trusted) check.failure = describe_status(status);
  return check;
}

std::wstring refusal(const SignatureCheck& check, const std::wstring& required_signer) {
  if (!check.trusted) {
    std::wstring reason = L"its signature does not verify: " + check.failure;
    if (check.signer) reason += L"; signed by \"" + *check.signer + L"\"";
    return reason;
  }
  if (!check.signer) return L"its signer cannot be read";
  if (*check.signer != required_signer) {
    return L"it is signed by \"" + *check.signer + L"\", not by \"" + required_signer + L"\"";
  }
  return {};
}

RunOutcome run_with_time_limit(const std::wstring& program, const std::wstring& arguments,
                               std::chrono::milliseconds limit) {
  std::wstring command_line = shell::win::quote_argument(program);
  if (!arguments.empty()) command_line += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The program's own path, not a search: lpApplicationName is given.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return RunOutcome{RunOutcome::Kind::kNotStarted, GetLastError()};
  }
  const shell::win::KernelHandle process_handle(process.hProcess);
  const shell::win::KernelHandle thread_handle(process.hThread);
  const DWORD waited = WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count()));
  if (waited != WAIT_OBJECT_0) {
    // A hung installer must not hold the setup forever.
    TerminateProcess(process.hProcess, ERROR_TIMEOUT);
    WaitForSingleObject(process.hProcess, 5000);
    return RunOutcome{RunOutcome::Kind::kTimedOut, 0};
  }
  DWORD exit_code = 0;
  if (!GetExitCodeProcess(process.hProcess, &exit_code)) {
    return RunOutcome{RunOutcome::Kind::kNotStarted, GetLastError()};
  }
  return RunOutcome{RunOutcome::Kind::kExited, exit_code};
}

std::wstring describe_status(LONG status) {
  wchar_t code[16];
  std::swprintf(code, sizeof code / sizeof code[0], L"0x%08lX", static_cast<unsigned long>(status));
  const std::string text = shell::win::system_message(static_cast<DWORD>(status));
  if (text.empty()) return code;
  return std::wstring(code) + L" (" + shell::win::to_utf16(text) + L")";
}

}  // namespace velmor::setup
