// Parse-and-serialize time per URL: the shell's URL parser side by side with
// libcurl's URL API, over the same deterministic list of typical addresses
// (absolute and relative, paths, queries, fragments, IP and IDN hosts).
//
// Both sides take the input string and produce the serialized URL:
//   ours: Url::parse(input, base) then href()
//   curl: curl_url_set(CURLUPART_URL) (on a copy of the base handle for
//         relative inputs) then curl_url_get(CURLUPART_URL)
// curl follows RFC 3986 rather than the URL Standard, so the two do not do
// exactly the same work; the figures are for scale. In particular curl
// 7.88's CURLU_PUNYCODE fails here, so curl leaves IDN hosts in UTF-8 while
// we convert them through ICU: the second pair of figures leaves those out.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/url/url.h"

namespace {

using shell::url::Url;

struct Case {
  std::string input;
  bool relative;  // resolved against kBase
};

constexpr const char* kBase = "https://www.velmor.io/docs/guide/index.html?lang=en";

// A small linear congruential generator: the same list on every machine.
class Lcg {
 public:
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[next() % N];
  }
  bool chance(unsigned percent) { return next() % 100 < percent; }

 private:
  std::uint64_t state_ = 0x5EED;
};

std::vector<Case> make_cases(std::size_t count) {
  static const char* const kHosts[] = {
      "www.velmor.io", "velmor.io", "api.velmor.io", "cdn.example.net", "www.example.com",
      "static.assets.example.org", "shop.example.co.uk", "login.example.com",
      "WWW.Example.COM", "news.ycombinator.com", "en.wikipedia.org", "github.com",
      "192.168.1.20", "10.0.0.1", "[2001:db8::1]", "[::1]",
      "b\u00FCcher.example", "xn--bcher-kva.example", "m\u00FCnchen.de",
      "\xE4\xBE\x8B\xE3\x81\x88.jp"};
  static const char* const kSchemes[] = {"https", "https", "https", "http", "wss"};
  static const char* const kSegments[] = {
      "api", "v1", "v2", "users", "items", "search", "docs", "guide", "images", "static",
      "js", "css", "2024", "blog", "post-title-with-words", "index.html", "app.js",
      "style.min.css", "logo.png", "caf%C3%A9", "a%20b", "..", ".", "data.json"};
  static const char* const kKeys[] = {"q", "id", "page", "lang", "utm_source", "sort", "ref"};
  static const char* const kValues[] = {"1", "42", "en", "search+terms", "newsletter",
                                        "desc", "a%2Fb", "x y", "\xC3\xA9t\xC3\xA9"};
  static const char* const kFragments[] = {"top", "section-2", "comments", "L10-L20", ""};
  static const char* const kRelativeStarts[] = {"", "/", "../", "./", "//cdn.example.net/"};

  Lcg rng;
  std::vector<Case> cases;
  cases.reserve(count);
  while (cases.size() < count) {
    std::string url;
    const bool relative = rng.chance(25);
    if (relative) {
      const int kind = static_cast<int>(rng.next() % 4);
      if (kind == 0) {
        url = "?page=" + std::to_string(rng.next() % 100);
      } else if (kind == 1) {
        url = std::string("#") + rng.pick(kFragments);
      } else {
        url = rng.pick(kRelativeStarts);
      }
    } else {
      url = std::string(rng.pick(kSchemes)) + "://";
      if (rng.chance(3)) url += "user:secret@";
      url += rng.pick(kHosts);
      if (rng.chance(10)) url += ":" + std::to_string(1024 + rng.next() % 60000);
    }
    if (url.empty() || url.back() == '/' || (!relative)) {
      const unsigned depth = rng.next() % 5;
      for (unsigned i = 0; i < depth; ++i) {
        if (!url.empty() && url.back() != '/') url += "/";
        url += rng.pick(kSegments);
      }
      if (!relative && depth == 0) url += "/";
    }
    if (rng.chance(35)) {
      const unsigned pairs = 1 + rng.next() % 3;
      url += "?";
      for (unsigned i = 0; i < pairs; ++i) {
        if (i != 0) url += "&";
        url += std::string(rng.pick(kKeys)) + "=" + rng.pick(kValues);
      }
    }
    if (rng.chance(15)) url += std::string("#") + rng.pick(kFragments);
    cases.push_back({std::move(url), relative});
  }
  return cases;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> list = make_cases(4000);
  return list;
}

bool has_non_ascii(const std::string& s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// The same list without the IDN hosts (non-ASCII anywhere, to be simple).
const std::vector<Case>& ascii_cases() {
  static const std::vector<Case> list = [] {
    std::vector<Case> ascii;
    for (const Case& c : cases()) {
      if (!has_non_ascii(c.input)) ascii.push_back(c);
    }
    return ascii;
  }();
  return list;
}

const std::vector<Case>& list_for(const benchmark::State& state) {
  return state.range(0) == 0 ? cases() : ascii_cases();
}

struct CurlUrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// Parses and serializes one case with curl; false when curl rejects it.
bool curl_round_trip(CURLU* base, const Case& c, std::size_t& bytes) {
  CurlUrl handle(c.relative ? curl_url_dup(base) : curl_url());
  if (!handle) return false;
  if (curl_url_set(handle.get(), CURLUPART_URL, c.input.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK) {
    return false;
  }
  char* out = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_URL, &out, 0) != CURLUE_OK) return false;
  for (const char* p = out; *p != '\0'; ++p) ++bytes;
  curl_free(out);
  return true;
}

void BM_VelmorUrl(benchmark::State& state) {
  const auto base = Url::parse(kBase);
  if (!base) {
    state.SkipWithError("the base does not parse");
    return;
  }
  const std::vector<Case>& list = list_for(state);
  std::size_t failures = 0;
  for (auto _ : state) {
    std::size_t bytes = 0;
    failures = 0;
    for (const Case& c : list) {
      const auto url = Url::parse(c.input, c.relative ? &*base : nullptr);
      if (url) {
        bytes += url->href().size();
      } else {
        ++failures;
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
  state.counters["failures"] = static_cast<double>(failures);
}

void BM_CurlUrl(benchmark::State& state) {
  CurlUrl base(curl_url());
  if (!base || curl_url_set(base.get(), CURLUPART_URL, kBase, 0) != CURLUE_OK) {
    state.SkipWithError("curl cannot parse the base");
    return;
  }
  const std::vector<Case>& list = list_for(state);
  std::size_t failures = 0;
  for (auto _ : state) {
    std::size_t bytes = 0;
    failures = 0;
    for (const Case& c : list) {
      if (!curl_round_trip(base.get(), c, bytes)) ++failures;
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
  state.counters["failures"] = static_cast<double>(failures);
}

// Argument 0: the whole list; 1: without IDN hosts.
// 0.3 s per repetition keeps the whole run to a few seconds.
BENCHMARK(BM_VelmorUrl)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_CurlUrl)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);

// Keeps the median of each benchmark so that main can print ns per URL.
class MedianCollector : public benchmark::ConsoleReporter {
 public:
  MedianCollector() : ConsoleReporter(OO_Tabular) {}  // plain text for logs

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median" && run.iterations > 0) {
        seconds_per_list[run.run_name.function_name + "/" + run.run_name.args] =
            run.cpu_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds_per_list;
};

}  // namespace

// --list-failures: prints the inputs that either parser rejects, instead
// of timing.
int list_failures() {
  const auto base = Url::parse(kBase);
  CurlUrl curl_base(curl_url());
  if (!base || !curl_base || curl_url_set(curl_base.get(), CURLUPART_URL, kBase, 0) != CURLUE_OK) {
    std::fprintf(stderr, "the base does not parse\n");
    return 1;
  }
  for (const Case& c : cases()) {
    std::size_t bytes = 0;
    const bool ours = Url::parse(c.input, c.relative ? &*base : nullptr).has_value();
    const bool curl = curl_round_trip(curl_base.get(), c, bytes);
    if (!ours || !curl) {
      std::printf("%s%s%s\n", ours ? "" : "[ours] ", curl ? "" : "[curl] ", c.input.c_str());
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    std::fprintf(stderr, "curl_global_init failed\n");
    return 1;
  }
  if (argc == 2 && std::string(argv[1]) == "--list-failures") {
    const int status = list_failures();
    curl_global_cleanup();
    return status;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  curl_global_cleanup();

  std::printf("\nCPU time per URL, median of 3 repetitions\n");
  const auto print = [&reporter](const char* label, const char* arg, std::size_t urls) {
    const auto ours = reporter.seconds_per_list.find(std::string("BM_VelmorUrl/") + arg);
    const auto curl = reporter.seconds_per_list.find(std::string("BM_CurlUrl/") + arg);
    if (ours == reporter.seconds_per_list.end() || curl == reporter.seconds_per_list.end()) return;
    const double n = static_cast<double>(urls);
    std::printf("%-28s shell::url %7.1f ns/URL   libcurl %7.1f ns/URL   curl/ours %5.2f\n", label,
                ours->second * 1e9 / n, curl->second * 1e9 / n, curl->second / ours->second);
  };
  print(("all " + std::to_string(cases().size()) + " URLs").c_str(), "0", cases().size());
  print(("without IDN (" + std::to_string(ascii_cases().size()) + ")").c_str(), "1", ascii_cases().size());
  return 0;
}
