#pragma once
// The URL Standard's host parser, writing into a caller's buffer (internal).

#include <string>
#include <string_view>

namespace shell::url::detail {

// Parses input as a host (opaque for non-special URLs) and writes the
// serialized host to out (replacing its contents). False on failure.
bool parse_host_into(std::string_view input, bool is_opaque, std::string& out);

}  // namespace shell::url::detail
