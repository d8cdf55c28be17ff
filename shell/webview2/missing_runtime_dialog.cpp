/*
 * Builds a task dialog, shows it modally and opens its link on a click. The configuration carries
 * the callback, which the system calls while show_missing_runtime_dialog waits in
 * TaskDialogIndirect. Failures to show the dialog or open the link go to stderr and are not
 * returned.
 */
#include "shell/webview2/missing_runtime_dialog.h"

#include <shellapi.h>

#include <cstdio>

#include "shell/platform/win/text.h"

namespace shell::webview2 {
namespace {

// Static storage matters: the configuration returned below holds only a pointer to this text.
constexpr wchar_t kContent[] =
    L"Could not find the WebView2 Runtime.\n\n"
    L"Make sure it is installed or download it from "
    L"<A href=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n\n"
    L"You may have it installed on another user account, but it is not available for this one.\n";

}  // namespace

TASKDIALOGCONFIG missing_runtime_dialog_config() {
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = nullptr;
  config.hInstance = nullptr;  // the icon is one of the system's own
  // Without the first flag the A tag would appear as plain text; the second lets Escape and the
  // close box dismiss a dialog that has no Cancel button.
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = kContent;
  config.pfCallback = missing_runtime_dialog_callback;
  return config;
}

HRESULT CALLBACK missing_runtime_dialog_callback(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    const auto* link = reinterpret_cast<const wchar_t*>(lparam);
    // No verb: the address's default handler, normally the browser.
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, link, nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success as a value above 32; 31, for example, means no application is
    // associated.
    if (result <= 32) std::fprintf(stderr, "webview2: cannot open the download page (code %lld)\n", static_cast<long long>(result));
  }
  // Also the answer to a button click, where S_OK lets the dialog close and S_FALSE would keep it
  // open.
  return S_OK;
}

void show_missing_runtime_dialog() {
  const TASKDIALOGCONFIG config = missing_runtime_dialog_config();
  int button = 0;
  const HRESULT hr = TaskDialogIndirect(&config, &button, nullptr, nullptr);
  if (FAILED(hr)) std::fprintf(stderr, "webview2: %s\n", win::hresult_text("cannot show the missing-runtime dialog", hr).c_str());
}

}  // namespace shell::webview2
