/*
 * Fills in and hands out the scripts embedded in the program. Only the bridge script is built at
 * run time: bridge_script() checks its arguments, then copies the template and replaces both
 * placeholders, returning an Error if any step fails. The other functions return views of the
 * embedded text without copying it.
 */
#include "shell/scripts/page_scripts.h"

#include <cstddef>

namespace shell::scripts {

namespace embedded {
// Defined in sources generated from the .js files.
extern const std::string_view bridge_js;
extern const std::string_view link_interceptor_js;
extern const std::string_view drag_region_js;
extern const std::string_view countdown_js;
}  // namespace embedded

namespace {

constexpr std::size_t kRunKeyDigits = 32;

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Counts a placeholder that is absent or present twice as a failure and leaves text untouched
// then, so a changed template is noticed instead of being half filled in.
bool replace_once(std::string& text, std::string_view placeholder, std::string_view value) {
  const std::size_t at = text.find(placeholder);
  if (at == std::string::npos || text.find(placeholder, at + 1) != std::string::npos) {
    return false;
  }
  text.replace(at, placeholder.size(), value);
  return true;
}

}  // namespace

shell::Result<std::string> bridge_script(std::string_view run_key, Transport transport) {
  if (run_key.size() != kRunKeyDigits) {
    return shell::Error{"the run key must be 32 hexadecimal digits"};
  }
  for (const char c : run_key) {
    if (!is_hex_digit(c)) {
      return shell::Error{"the run key must be 32 hexadecimal digits"};
    }
  }
  std::string_view transport_name;
  // There is no default case: a value outside the enumerators leaves transport_name empty, which
  // the check below turns into an Error.
  switch (transport) {
    case Transport::kWebkit:
      transport_name = "webkit";
      break;
    case Transport::kWebview2:
      transport_name = "webview2";
      break;
  }
  if (transport_name.empty()) {
    return shell::Error{"unknown bridge transport"};
  }

  // Works on a copy, since the embedded template is shared by later calls.
  std::string script(embedded::bridge_js);
  // The key first: the transport name cannot contain the key's placeholder.
  if (!replace_once(script, kRunKeyPlaceholder, run_key) ||
      !replace_once(script, kTransportPlaceholder, transport_name)) {
    // The first replacement may already be done here, but script is local and is dropped with the
    // Error.
    return shell::Error{"bridge.js lacks its placeholders"};
  }
  return script;
}

std::string_view bridge_script_template() { return embedded::bridge_js; }
std::string_view link_interceptor_script() { return embedded::link_interceptor_js; }
std::string_view drag_region_script() { return embedded::drag_region_js; }
std::string_view countdown_script() { return embedded::countdown_js; }

}  // namespace shell::scripts
