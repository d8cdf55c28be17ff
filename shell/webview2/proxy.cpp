/*
 * Works out which proxies the browser goes through and whether a given address is one of them.
 * proxies_in_use takes the list from the browser arguments if they name one, otherwise from the
 * user's Windows proxy settings, and asking_proxy looks the address up in that list. Both sides go
 * through server_of, so host case and omitted ports are normalised the same way before they are
 * compared.
 */
#include "shell/webview2/proxy.h"

#include <winhttp.h>

#include <algorithm>
#include <cwctype>


namespace shell::webview2 {
namespace {

std::wstring lower(std::wstring_view text) {
  std::wstring result(text);
  for (wchar_t& c : result) c = static_cast<wchar_t>(std::towlower(c));
  return result;
}

// Expects a lowercase scheme, so server_of lowers it first. The prefix test covers socks4 and
// socks5 alike.
int default_port(std::wstring_view scheme) {
  if (scheme == L"https") return 443;
  if (scheme.starts_with(L"socks")) return 1080;
  return 80;
}

// "scheme://host:port/…" or "host:port": the host and port; a missing port
// is the scheme's. Nothing when there is no host or the port is no number.
std::optional<ProxyServer> server_of(std::wstring_view address, std::wstring_view default_scheme) {
  std::wstring_view scheme = default_scheme;
  if (const auto separator = address.find(L"://"); separator != std::wstring_view::npos) {
    scheme = address.substr(0, separator);
    address.remove_prefix(separator + 3);
  }
  address = address.substr(0, address.find_first_of(L"/?#"));
  // Drops credentials, using the last @ in case the password contains one. The path is already cut
  // off, so an @ there cannot match.
  if (const auto at = address.rfind(L'@'); at != std::wstring_view::npos) address.remove_prefix(at + 1);
  std::wstring_view host = address;
  std::wstring_view port_text;
  // Brackets mark an IPv6 address, whose own colons must not be taken for the port's: [::1]:8080
  // gives ::1 and 8080.
  if (address.starts_with(L'[')) {
    const auto close = address.find(L']');
    if (close == std::wstring_view::npos) return std::nullopt;
    host = address.substr(1, close - 1);
    if (address.size() > close + 1) {
      if (address[close + 1] != L':') return std::nullopt;
      port_text = address.substr(close + 2);
    }
  } else if (const auto colon = address.rfind(L':'); colon != std::wstring_view::npos) {
    host = address.substr(0, colon);
    port_text = address.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  int port = 0;
  if (port_text.empty()) {
    port = default_port(lower(scheme));
  } else {
    for (const wchar_t c : port_text) {
      // Testing the range before each multiplication keeps port at 655359 or less, so a long run
      // of digits cannot overflow int.
      if (c < L'0' || c > L'9' || port > 65535) return std::nullopt;
      port = port * 10 + (c - L'0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
  }
  return ProxyServer{lower(host), port};
}

}  // namespace

std::vector<ProxyServer> parse_proxy_list(std::wstring_view list) {
  std::vector<ProxyServer> servers;
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t end = std::min(list.find_first_of(L"; \t", at), list.size());
    std::wstring_view entry = list.substr(at, end - at);
    // Steps past the separator; after the last entry this is size + 1, which ends the loop.
    at = end + 1;
    if (entry.empty()) continue;
    // "http=host:port": the proxy for one of the page's schemes.
    std::wstring_view scheme = L"http";
    if (const auto equals = entry.find(L'='); equals != std::wstring_view::npos) {
      entry.remove_prefix(equals + 1);
    }
    if (lower(entry).starts_with(L"direct://")) continue;
    if (auto server = server_of(entry, scheme)) {
      if (std::find(servers.begin(), servers.end(), *server) == servers.end()) servers.push_back(std::move(*server));
    }
  }
  return servers;
}

std::optional<std::wstring> proxy_server_argument(std::wstring_view arguments) {
  static constexpr std::wstring_view kSwitch = L"--proxy-server=";
  std::optional<std::wstring> found;
  for (std::size_t at = arguments.find(kSwitch); at != std::wstring_view::npos;
       at = arguments.find(kSwitch, at + kSwitch.size())) {
    // Only a whole argument: at the start or after a space.
    if (at > 0 && arguments[at - 1] != L' ' && arguments[at - 1] != L'\t' && arguments[at - 1] != L'"') continue;
    std::wstring_view value = arguments.substr(at + kSwitch.size());
    if (value.starts_with(L'"')) {
      value.remove_prefix(1);
      value = value.substr(0, value.find(L'"'));
    } else {
      value = value.substr(0, value.find_first_of(L" \t\""));
    }
    // A later switch overwrites an earlier one, so the last wins. An empty value still counts as
    // found.
    found = std::wstring(value);
  }
  return found;
}

std::vector<ProxyServer> proxies_in_use(const std::optional<std::wstring>& browser_arguments) {
  if (browser_arguments) {
    // A named list settles it even when it parses to no servers; the system settings are not
    // consulted then.
    if (auto named = proxy_server_argument(*browser_arguments)) return parse_proxy_list(*named);
    // No proxy at all for the browser: no challenge is a proxy's.
    if (browser_arguments->find(L"--no-proxy-server") != std::wstring::npos) return {};
  }
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return {};
  std::vector<ProxyServer> servers;
  if (config.lpszProxy != nullptr) servers = parse_proxy_list(config.lpszProxy);
  // WinHTTP leaves these strings to the caller to free, which must wait until the list has been
  // parsed.
  for (LPWSTR text : {config.lpszProxy, config.lpszProxyBypass, config.lpszAutoConfigUrl}) {
    if (text != nullptr) GlobalFree(text);
  }
  return servers;
}

std::optional<ProxyServer> asking_proxy(std::wstring_view uri, const std::vector<ProxyServer>& proxies) {
  const auto server = server_of(uri, L"http");
  if (!server) return std::nullopt;
  for (const ProxyServer& proxy : proxies) {
    // Host and port must both match: Host:8080 finds host:8080, while a bare host means port 80
    // and does not.
    if (proxy == *server) return proxy;
  }
  return std::nullopt;
}

}  // namespace shell::webview2
