#include "shell/opener/external_opener.h"

#include <nlohmann/json.hpp>

#include "shell/bridge/bridge.h"
#include "shell/opener/opener_permissions.h"
#include "shell/scripts/page_scripts.h"
#include "shell/url/url.h"

namespace shell::opener {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> refusal_reason(std::string_view address) {
  // A drive-letter path ("C:\tools\x.exe", "c:/x") parses as a URL with a
  // one-letter scheme; on Windows it names a local file.
  if (address.size() >= 2 && is_ascii_alpha(address[0]) && address[1] == ':') {
    return "refusing to launch a local file: " + std::string(address);
  }
  auto url = url::Url::parse(address);
  if (!url) return "not an absolute URL: " + std::string(address);
  if (url->scheme() == "file") return "refusing to launch a local file: " + url->href();
  return std::nullopt;
}

Result<void> ExternalOpener::open_url(std::string address, std::optional<std::string> program) const {
  // Folders are shown in the file manager; nothing is run.
  if (platform::is_existing_directory(address)) return platform::reveal_directory(address);
  if (auto reason = refusal_reason(address)) return Error{*reason};
  return platform::open_with_default_handler(address, program);
}

Result<void> OpenerPlugin::initialize(PluginContext& context) {
  auto opener = std::make_shared<ExternalOpener>();
  if (!context.services.manage<ExternalOpener>(opener)) return Error{"the external opener is registered twice"};

  // Reached only through a grant of the access-control list. The command
  // opens web, mail and telephone addresses, nothing else.
  return context.commands.add(std::string(kOpenUrlCommand), [opener](const nlohmann::json& args) -> Result<nlohmann::json> {
    auto it = args.find("url");
    if (it == args.end() || !it->is_string()) return Error{"missing string argument url"};
    auto url = url::Url::parse(it->get<std::string>());
    if (!url) return Error{"invalid url"};
    const auto scheme = url->scheme();
    if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") {
      return Error{"scheme not allowed: " + std::string(scheme)};
    }
    if (auto opened = opener->open_url(url->href(), std::nullopt); !opened) return opened.error();
    return nlohmann::json(nullptr);
  });
}

std::vector<std::string> OpenerPlugin::page_scripts() const {
  if (!options_.link_interceptor) return {};
  return {std::string(scripts::link_interceptor_script())};
}

}  // namespace shell::opener
