#pragma once
// The proxy the browser uses, so that its sign-in challenge can be told
// from a server's. BasicAuthenticationRequested carries no IsProxy; its Uri
// is the proxy's own address when the proxy asks. The proxy is the one the
// browser is told to use: `--proxy-server` in the browser's extra arguments
// (WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS or the AdditionalBrowserArguments
// policy), which Chromium puts before the system's settings, else the
// user's manual system proxy (WinHTTP's reading of the Internet Options).
// A proxy chosen by an auto-config script is not known here: its
// challenge is treated as any server's.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::webview2 {

struct ProxyServer {
  std::wstring host;  // lower case, IPv6 without brackets
  int port = 0;
  bool operator==(const ProxyServer&) const = default;
};

// The servers of a proxy list in Chromium's and WinINet's forms:
// "host:port", "http://host:port", "http=a:80;https=b:443", "socks5://h:1080"
// (entries separated by ';' or spaces; "direct://" is none).
std::vector<ProxyServer> parse_proxy_list(std::wstring_view list);

// The value of the last --proxy-server=… among command-line `arguments`
// (quotes removed); nullopt without one.
std::optional<std::wstring> proxy_server_argument(std::wstring_view arguments);

// The proxies of the browser arguments when they name one, else the system's.
std::vector<ProxyServer> proxies_in_use(const std::optional<std::wstring>& browser_arguments);

// The configured proxy a challenge for `uri` comes from, if any: same host
// and port (a `uri` without a port matches by its scheme's).
std::optional<ProxyServer> asking_proxy(std::wstring_view uri, const std::vector<ProxyServer>& proxies);

}  // namespace shell::webview2
