#include "shell/policy/requester.h"

namespace shell::policy {

Requester classify_requester(std::string_view document_address, const HomeRule& is_home) {
  if (!is_home) return Requester::kOther;
  auto address = url::Url::parse(document_address);
  if (!address) return Requester::kOther;
  if (address->scheme() == "blob") {
    // WHATWG URL: a blob URL's origin is that of the URL in its path.
    address = url::Url::parse(address->pathname());
    if (!address) return Requester::kOther;
  }
  if (address->scheme() != "https") return Requester::kOther;
  return is_home(*address) ? Requester::kHome : Requester::kOther;
}

}  // namespace shell::policy
