// Downloads on WebView2: DownloadStarting → download_starting. WebView2
// names no document for a download: it counts as the home site's only when
// what is downloaded is the home site's own (https on a home host, or a
// blob: it made), so a foreign document can at most start a download of a
// home-site file, never of its own bytes.
#include "shell/webview2/downloads.h"

#include <string>

#include "shell/platform/win/text.h"
#include "shell/webview2/browser_window.h"
#include "shell/webview2/log.h"

namespace shell::webview2 {
namespace {

std::wstring folder_of(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring name_of(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

HRESULT on_download(const EngineTarget& target, ICoreWebView2DownloadStartingEventArgs& args) {
  ComPtr<ICoreWebView2DownloadOperation> operation;
  CoTaskString uri;
  CoTaskString default_path;
  HRESULT hr = args.get_DownloadOperation(operation.put());
  if (SUCCEEDED(hr) && !operation) hr = E_POINTER;
  if (SUCCEEDED(hr)) hr = operation->get_Uri(uri.put());
  if (SUCCEEDED(hr)) hr = args.get_ResultFilePath(default_path.put());
  if (FAILED(hr)) return args.put_Cancel(TRUE);
  const std::string address = win::to_utf8(uri.get());
  const std::string suggested = win::to_utf8(name_of(default_path.get()));
  const DownloadStart start{address, address, suggested};
  const policy::DownloadDecision decision = target.events->download_starting(target.id, start);
  if (decision.outcome != policy::DownloadOutcome::kSave) return args.put_Cancel(TRUE);
  // WebView2's folder and its download UI; our name, never over a file.
  const std::wstring folder = folder_of(default_path.get());
  for (unsigned n = 0; n < 1000; ++n) {
    const std::wstring path = folder + win::to_utf16(policy::numbered_file_name(decision.file_name, n));
    // A folder that is not there yet is made by WebView2.
    const bool free = GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
                      (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND);
    if (free) {
      return args.put_ResultFilePath(path.c_str());
    }
  }
  return args.put_Cancel(TRUE);
}

}  // namespace

HRESULT subscribe_downloads(BrowserWindow& window) {
  const EngineTarget& target = window.hooks().target;
  if (target.events == nullptr) return S_OK;
  auto view4 = ComPtr<ICoreWebView2>::retain(window.webview()).query<ICoreWebView2_4>();
  if (!view4) return S_OK;  // an older runtime: its own downloads
  auto download = make_handler<ICoreWebView2DownloadStartingEventHandler>(
      [&target](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
        return args != nullptr ? on_download(target, *args) : S_OK;
      });
  if (!download) return E_OUTOFMEMORY;
  EventRegistrationToken token{};
  return view4->add_DownloadStarting(download.get(), &token);
}

}  // namespace shell::webview2
