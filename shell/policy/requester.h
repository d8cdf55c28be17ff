#pragma once
// Who asked. Every decision in this folder starts from one question: is the
// document behind a request a home-site document? It is answered here, once,
// from the document's address and the application's home rule.

#include <functional>
#include <string_view>

#include "shell/url/url.h"

namespace shell::policy {

enum class Requester { kHome, kOther };

// The application's rule for "this address is the home site's".
using HomeRule = std::function<bool(const url::Url&)>;

// A document is the home site's when it was served over https from an
// address the home rule accepts. A blob: address counts as the document that
// made it (its origin is that document's). Anything else — an address that
// does not parse, data:, about:, the shell's own pages, an empty address
// because the engine could not say who asked — is kOther.
Requester classify_requester(std::string_view document_address, const HomeRule& is_home);

}  // namespace shell::policy
