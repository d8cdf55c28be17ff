#pragma once
// The home site, and the three questions every decision in this folder
// starts from:
//
//   question                          yes for
//   --------------------------------  ----------------------------------------------
//   is_home_document(address)         https on one of the home hosts; a blob: made
//                                     by such a document (its origin is theirs)
//   may_load_at_top_level(address)    one of the home hosts under any scheme, the
//                                     shell's own pages (and, in a test build, one
//                                     host let through as if it had got past)
//   may_leave_app(address)            web, mail and phone addresses: what may be
//                                     handed to the user's own programs
//
// The home hosts are compared as serialised, exactly: no case folding, no
// trailing-dot removal. A default Site has no home hosts: no document is
// the home site's and nothing but the shell's own pages loads at the top.
//
// The application builds its Site once from its compiled-in configuration;
// the shell, its decisions and the engine's web-process module all ask the
// same value.

#include <optional>
#include <string>
#include <string_view>

#include "shell/url/url.h"

namespace shell::policy {

// The URL scheme under which the shell serves its own pages
// ("shell://localhost/…").
inline constexpr std::string_view kInternalScheme = "shell";

// The address of one of the shell's own pages.
std::string internal_address(std::string_view path);
// Whether an address, as an engine reports it, is one of the shell's own.
bool is_internal_address(std::string_view address);

// Schemes an engine loads in a page or frame by itself, without handing
// anything to another program: http, https, about, data, blob and
// javascript. Compared case-insensitively, as a scheme is.
bool engine_loads_scheme(std::string_view scheme);
// The same question for an address as an engine reports it.
bool engine_loads_address(std::string_view address);

// Who asked: a document of the home site, or anyone else (including an
// engine that could not say).
enum class Requester { kHome, kOther };

class Site {
 public:
  Site() = default;
  // `host` is the bare host name in lower case; "www." + host is the
  // second home host.
  explicit Site(std::string host, std::optional<std::string> let_through_host = std::nullopt);

  std::string_view host() const { return host_; }
  std::string_view www_host() const { return www_host_; }
  const std::optional<std::string>& let_through_host() const { return let_through_host_; }
  // "https://host/": where windows start.
  std::string start_address() const;
  // "https://host": where the guard sends a window back.
  std::string root_address() const;

  // The host, exactly as serialised, is one of the two home hosts.
  bool is_home_host(const url::Url& url) const;

  bool is_home_document(const url::Url& url) const;
  bool is_home_document(std::string_view address) const;
  Requester requester(std::string_view document_address) const {
    return is_home_document(document_address) ? Requester::kHome : Requester::kOther;
  }

  bool may_load_at_top_level(const url::Url& url) const;

  static bool may_leave_app(const url::Url& url);

 private:
  std::string host_;
  std::string www_host_;
  std::optional<std::string> let_through_host_;
};

}  // namespace shell::policy
