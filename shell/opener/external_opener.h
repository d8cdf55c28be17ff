#pragma once
// The external opener: hands addresses to the system's default handler
// (normally the user's browser), as a plug-in that registers the opener in
// the shell's service registry and, when asked, puts the link interceptor
// into every page.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app/plugin.h"
#include "shell/core/result.h"

namespace shell::opener {

class ExternalOpener {
 public:
  virtual ~ExternalOpener() = default;

  // Hands `address` to the default handler for its scheme (or to `program`
  // when one is named) and returns once the system has taken it; does not
  // wait for the launched program. An existing directory is shown in the
  // file manager instead. Local files are never launched: a file: URL, or
  // text that names a file rather than an address, is refused.
  virtual Result<void> open_url(std::string address, std::optional<std::string> program) const;
};

// Why an address may not be handed to the system, or nullopt when it may.
// Shared by both platforms so that the refusal is the same everywhere.
std::optional<std::string> refusal_reason(std::string_view address);

struct OpenerOptions {
  bool link_interceptor = false;
};

class OpenerPlugin final : public Plugin {
 public:
  explicit OpenerPlugin(OpenerOptions options) : options_(options) {}
  std::string_view name() const override { return "opener"; }
  Result<void> initialize(PluginContext& context) override;
  std::vector<std::string> page_scripts() const override;

 private:
  OpenerOptions options_;
};

// The platform's half of open_url (open_windows.cpp, open_gio.cpp).
namespace platform {
bool is_existing_directory(const std::string& path);
Result<void> reveal_directory(const std::string& path);
Result<void> open_with_default_handler(const std::string& address, const std::optional<std::string>& program);
}  // namespace platform

}  // namespace shell::opener
