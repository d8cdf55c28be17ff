// The shell's small facilities: versions, the service registry, named
// threads, and what the opener refuses to hand to the system.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#endif

#include "shell/app/semver.h"
#include "shell/opener/external_opener.h"
#include "shell/registry/service_registry.h"
#include "shell/thread/named_thread.h"

namespace {

// Each text is parsed, compared with the expected fields and printed back, so parse and to_string
// have to be exact inverses on these inputs. In 1.2.3-rc-1+sha.0abc the first hyphen starts the
// pre-release, which keeps its own hyphen as rc-1, and the plus starts the build part.
TEST(SemVer, ParsesValidVersions) {
  struct Case {
    const char* text;
    shell::SemVer expected;
  };
  const Case cases[] = {
      {"1.0.0", {1, 0, 0, "", ""}},
      {"0.12.345", {0, 12, 345, "", ""}},
      {"1.2.3-alpha.1", {1, 2, 3, "alpha.1", ""}},
      {"1.2.3+build.7", {1, 2, 3, "", "build.7"}},
      {"1.2.3-rc-1+sha.0abc", {1, 2, 3, "rc-1", "sha.0abc"}},
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
  };
  for (const auto& c : cases) {
    auto v = shell::SemVer::parse(c.text);
    ASSERT_TRUE(v.ok()) << c.text;
    EXPECT_EQ(v.value(), c.expected) << c.text;
    EXPECT_EQ(v.value().to_string(), c.text);
  }
}

// 18446744073709551616 is 2^64, one more than the largest number the previous test accepts, so
// overflow must fail the parse instead of wrapping to 0. A leading zero is refused in the version
// numbers (01.0.0) and in a numeric pre-release part (1.0.0-01).
TEST(SemVer, RejectsInvalidVersions) {
  for (const char* text : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0+", "1.0.0-01", "1..0", "a.b.c",
                           "1.0.0-alpha..1", "1.0.0 ", "18446744073709551616.0.0", "-1.0.0"}) {
    EXPECT_FALSE(shell::SemVer::parse(text).ok()) << text;
  }
}

struct Greeter {
  int value = 0;
};
struct Other {};

TEST(ServiceRegistry, KeyedByType) {
  shell::ServiceRegistry registry;
  EXPECT_EQ(registry.try_get<Greeter>(), nullptr);
  auto first = std::make_shared<Greeter>(Greeter{1});
  EXPECT_TRUE(registry.manage(first));
  // A second object of the same type is turned down and does not replace the first, which the
  // pointer comparison below confirms.
  EXPECT_FALSE(registry.manage(std::make_shared<Greeter>(Greeter{2}))) << "the first registration stays";
  EXPECT_EQ(registry.get<Greeter>(), first);
  EXPECT_EQ(registry.try_get<Other>(), nullptr);
}

// Unlike try_get, which returns null for an unregistered type, get ends the process. EXPECT_DEATH
// runs the statement in a child process and matches its stderr against the text.
TEST(ServiceRegistryDeathTest, MissingServiceIsFatal) {
  shell::ServiceRegistry registry;
  EXPECT_DEATH((void)registry.get<Other>(), "service not registered");
}

TEST(NamedThread, ReturnsTheJobsValue) {
  auto handle = shell::spawn_named("worker", 1 << 20, [] { return 42; });
  ASSERT_TRUE(handle.ok()) << handle.error().message;
  auto result = std::move(handle).value().join();
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), 42);
}

TEST(NamedThread, RunsOnAnotherThread) {
  const auto caller = std::this_thread::get_id();
  auto handle = shell::spawn_named("worker", 1 << 20, [] { return std::this_thread::get_id(); });
  ASSERT_TRUE(handle.ok());
  auto result = std::move(handle).value().join();
  ASSERT_TRUE(result.ok());
  EXPECT_NE(result.value(), caller);
}

// An exception leaving a plain std::thread function would terminate the program; here it comes
// back through join as an error holding both the thread's name and the exception's text.
TEST(NamedThread, ReportsAFailedJob) {
  // The explicit int return type is needed because a body that only throws would deduce void.
  auto handle = shell::spawn_named("config", 1 << 20, []() -> int { throw std::runtime_error("bad address"); });
  ASSERT_TRUE(handle.ok());
  auto result = std::move(handle).value().join();
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("config"), std::string::npos);
  EXPECT_NE(result.error().message.find("bad address"), std::string::npos);
}

TEST(NamedThread, ReportsTheSystemErrorWhenTheThreadCannotStart) {
  // No system can reserve a stack this large.
  auto handle = shell::spawn_named("huge", std::size_t{1} << 62, [] { return 0; });
  ASSERT_FALSE(handle.ok());
  EXPECT_NE(handle.error().message.find("os error"), std::string::npos) << handle.error().message;
}

#ifndef _WIN32
TEST(NamedThread, GetsTheRequestedStackAndName) {
  constexpr std::size_t kStack = 8 * 1024 * 1024;
  auto handle = shell::spawn_named("velmor-config", kStack, [] {
    pthread_attr_t attr;
    std::size_t size = 0;
    char name[16] = {};
    // The thread measures itself from inside. If the attributes cannot be read, size stays 0 and
    // the stack check below fails.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &size);
      pthread_attr_destroy(&attr);
    }
    pthread_getname_np(pthread_self(), name, sizeof name);
    return std::make_pair(size, std::string(name));
  });
  ASSERT_TRUE(handle.ok());
  auto result = std::move(handle).value().join();
  ASSERT_TRUE(result.ok());
  EXPECT_GE(result.value().first, kStack);
  EXPECT_EQ(result.value().second, "velmor-config");
}
#endif

// An address without a scheme is refused just like a file: one, in either letter case.
// c:/tools/run.bat must be caught although c: has the shape of a URL scheme.
TEST(OpenerRefusal, NeverLaunchesLocalFiles) {
  struct Case {
    const char* address;
    bool refused;
  };
  const Case cases[] = {
      {"https://example.com/", false},
      {"http://example.com/a?b#c", false},
      {"mailto:someone@example.com", false},
      {"tel:+15551234", false},
      {"about:blank", false},
      {"data:text/html,hi", false},
      {"file:///C:/Windows/System32/calc.exe", true},
      {"FILE:///etc/passwd", true},
      {"file://server/share/tool.exe", true},
      {"C:\\Windows\\System32\\calc.exe", true},
      {"c:/tools/run.bat", true},
      {"\\\\server\\share\\tool.exe", true},
      {"/usr/bin/xterm", true},
      {"relative/path.exe", true},
      {"", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::opener::refusal_reason(c.address).has_value(), c.refused) << c.address;
  }
}

TEST(OpenerRefusal, OpenUrlRefusesBeforeReachingTheSystem) {
  shell::opener::ExternalOpener opener;
  // The refusal comes back as an error before anything is launched, so the test has no effect on
  // the machine that runs it.
  auto result = opener.open_url("file:///bin/sh", std::nullopt);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("local file"), std::string::npos);
}

}  // namespace
