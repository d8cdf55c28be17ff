// Every case of web-platform-tests' urltestdata.json through Url::parse.

#include <gtest/gtest.h>

#include <array>

#include "conformance.h"
#include "shell/url/url.h"

namespace url_tests {
namespace {

using shell::url::Url;

// Cases we fail on purpose or cannot pass, with the reason. Keep this short:
// the test fails when a listed case starts to pass.
constexpr std::array<KnownFailure, 0> kKnownFailures{};

// Compares a parse result with the expected record; nullopt when they match.
std::optional<std::string> compare(const nlohmann::json& expected, const std::optional<Url>& url) {
  const bool expect_failure = expected.value("failure", false);
  if (expect_failure) {
    if (url) return "parsed as " + url->href() + ", expected failure";
    return std::nullopt;
  }
  if (!url) return "failed to parse, expected " + expected.value("href", std::string());

  struct Field {
    const char* name;
    std::string actual;
  };
  const std::array<Field, 10> fields{{
      {"href", url->href()},
      {"protocol", url->protocol()},
      {"username", url->username()},
      {"password", url->password()},
      {"host", url->host()},
      {"hostname", url->hostname()},
      {"port", url->port()},
      {"pathname", url->pathname()},
      {"search", url->search()},
      {"hash", url->hash()},
  }};
  std::string mismatch;
  for (const Field& field : fields) {
    const std::string want = expected.value(field.name, std::string());
    if (field.actual != want) {
      mismatch += std::string(field.name) + " is \"" + field.actual + "\", expected \"" + want + "\"; ";
    }
  }
  if (expected.contains("origin")) {
    const std::string origin = url->origin().serialize();
    const std::string want = expected["origin"].get<std::string>();
    if (origin != want) mismatch += "origin is \"" + origin + "\", expected \"" + want + "\"; ";
  }
  if (mismatch.empty()) return std::nullopt;
  return mismatch;
}

TEST(UrlTestData, EveryCaseParsesAsExpected) {
  const nlohmann::json data = load_data("urltestdata.json");
  ConformanceRun run("urltestdata.json", kKnownFailures);
  for (const nlohmann::json& entry : data) {
    if (!entry.is_object()) continue;  // a comment
    const std::string input = entry["input"].get<std::string>();
    const IcuUse icu_use;

    std::optional<Url> url;
    std::string base_text;
    if (entry["base"].is_string()) {
      base_text = entry["base"].get<std::string>();
      const std::optional<Url> base = Url::parse(base_text);
      if (base) url = Url::parse(input, &*base);
    } else {
      url = Url::parse(input);
    }

    std::optional<std::string> mismatch;
    if (run.expects_failure_without_icu(icu_use)) {
      if (url) mismatch = "parsed as " + url->href() + " although UTS #46 was unavailable";
    } else {
      mismatch = compare(entry, url);
    }
    if (mismatch && !base_text.empty()) *mismatch += " (base \"" + escape(base_text) + "\")";
    run.record(input, mismatch, icu_use);
  }
  run.finish(0.99);
}

}  // namespace
}  // namespace url_tests
