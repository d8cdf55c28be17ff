// urlparse: runs the shell's URL parser over JSON lines.
//
// Each line of standard input is a JSON string (the input) or a two-element
// array [input, base] (base may be null). Each produces one line of output,
// in order: the URL's components as the URL Standard's API shows them, or
// {"failure":true} when the input (or the base) does not parse. A line that
// is not such JSON gives {"failure":true,"error":"..."}.

#include <nlohmann/json.hpp>

#include <iostream>
#include <optional>
#include <string>

#include "shell/url/url.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#endif

namespace {

using nlohmann::ordered_json;
using shell::url::Url;

struct Request {
  std::string input;
  std::optional<std::string> base;
};

// Fills request from one line; returns an error message when the line is
// not a request.
std::optional<std::string> read_request(const std::string& line, Request& request) {
  const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
  if (value.is_discarded()) return "malformed JSON";
  if (value.is_string()) {
    request.input = value.get<std::string>();
    return std::nullopt;
  }
  if (value.is_array() && value.size() == 2 && value[0].is_string() &&
      (value[1].is_string() || value[1].is_null())) {
    request.input = value[0].get<std::string>();
    if (value[1].is_string()) request.base = value[1].get<std::string>();
    return std::nullopt;
  }
  return "expected a string or an [input, base] array";
}

ordered_json describe(const Url& url) {
  ordered_json out;
  out["href"] = url.href();
  out["protocol"] = url.protocol();
  out["username"] = url.username();
  out["password"] = url.password();
  out["host"] = url.host();
  out["hostname"] = url.hostname();
  out["port"] = url.port();
  out["pathname"] = url.pathname();
  out["search"] = url.search();
  out["hash"] = url.hash();
  out["origin"] = url.origin().serialize();
  return out;
}

ordered_json answer(const std::string& line) {
  Request request;
  if (const auto error = read_request(line, request)) {
    ordered_json out;
    out["failure"] = true;
    out["error"] = *error;
    return out;
  }
  std::optional<Url> url;
  if (request.base) {
    const std::optional<Url> base = Url::parse(*request.base);
    if (base) url = Url::parse(request.input, &*base);
  } else {
    url = Url::parse(request.input);
  }
  if (!url) return ordered_json{{"failure", true}};
  return describe(*url);
}

int run() {
  std::string line;
  while (std::getline(std::cin, line)) {
    // Escaping everything non-ASCII keeps the output plain ASCII; replacing
    // never throws (hrefs are ASCII anyway, inputs were valid JSON).
    std::cout << answer(line).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace)
              << '\n'
              << std::flush;
    if (!std::cout) return 1;
  }
  return std::cin.bad() ? 1 : 0;
}

}  // namespace

#ifdef _WIN32
// -municode makes wmain the entry point; the arguments are not used.
int wmain(int, wchar_t**) {
  // Bytes in, bytes out: no CRLF translation.
  if (_setmode(_fileno(stdin), _O_BINARY) == -1 || _setmode(_fileno(stdout), _O_BINARY) == -1) {
    std::cerr << "urlparse: cannot switch standard streams to binary mode\n";
    return 1;
  }
  return run();
}
#else
int main() { return run(); }
#endif
