// The WebView2 runtime's documented rules, against stand-ins: navigation
// events matched by id (cancelled and overtaken navigations, the shell's
// own page), the view's background until a page has loaded, the
// missing-runtime dialog outside the engine's callback, and the loader's
// overrides (policies, environment variables) choosing the runtime.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine_harness.h"
#include "fake_runtime_call.h"
#include "shell/webview2/runtime.h"
#include "shell/webview2/view_background.h"
#include "shell/webview2/window_theme.h"
#include "test_support.h"

namespace velmor::wine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// ---- Navigation events by id ------------------------------------------------------

struct NavigationCase {
  const char* name;
  // Plays the runtime's part by raising events on the view. The engine is passed as well because
  // the shell-page cases have to ask it for a load first.
  std::function<void(FakeWebView&, shell::webview2::WebView2Engine&)> events;
  // Compared entry by entry and in order, so an extra event breaks a case just as a lacking one
  // does.
  std::vector<std::string> expected;  // the journal after the first load's entries
};

void PrintTo(const NavigationCase& c, std::ostream* out) { *out << c.name; }

// A case consists of a script of events and the journal it must leave. One test body runs them
// all, so a new rule needs only a new table entry.
class NavigationEvents : public ::testing::TestWithParam<NavigationCase> {};

// Every case starts with a page already on show, which lets it reveal events wrongly credited to
// the earlier page.
TEST_P(NavigationEvents, ReachTheShellOnlyForTheNavigationOnShow) {
  StandInEngine stand_in;
  ASSERT_TRUE(stand_in.open());
  stand_in.engine->load(1, "https://velmor.test/start");
  stand_in.webview().load(L"https://velmor.test/start");
  ASSERT_THAT(stand_in.events.journal, ElementsAre("ask https://velmor.test/start", "started https://velmor.test/start",
                                                   "finished https://velmor.test/start"));
  // Drops the first load's three entries, so that the expected lists hold only what the case
  // itself causes.
  stand_in.events.journal.clear();
  GetParam().events(stand_in.webview(), *stand_in.engine);
  EXPECT_THAT(stand_in.events.journal, ElementsAreArray(GetParam().expected));
}

constexpr std::int32_t kCancelled = kStatusOperationCanceled;
const std::wstring kShellPageText = L"navigate-string:<p>sent away</p>";

INSTANTIATE_TEST_SUITE_P(
    Wine, NavigationEvents,
    ::testing::Values(
        NavigationCase{"CancelledNavigationDoesNotFinish",
                       [](FakeWebView& view, auto&) {
                         // There is no commit between start and completion. A cancelled status
                         // without a committed page must give neither a finished nor a failed
                         // event.
                         const auto started = view.start({L"https://foreign.test/"});
                         view.complete(started.id, false, kCancelled);
                       },
                       {"ask https://foreign.test/"}},
        NavigationCase{"CancelledRedirectDoesNotFinish",
                       [](FakeWebView& view, auto&) {
                         // Both hops belong to one navigation and share its id, yet the shell is
                         // asked about each. The cancel then ends the whole navigation without a
                         // further event.
                         const auto started = view.start({L"https://velmor.test/go", L"https://foreign.test/x"});
                         view.complete(started.id, false, kCancelled);
                       },
                       {"ask https://velmor.test/go", "ask https://foreign.test/x"}},
        NavigationCase{"AnAllowedRedirectKeepsItsNavigation",
                       [](FakeWebView& view, auto&) {
                         // Each hop is asked about, but started and finished appear once and carry
                         // the landing address, not the one the navigation began with.
                         view.navigate_through({L"https://velmor.test/go", L"https://velmor.test/landing"});
                       },
                       {"ask https://velmor.test/go", "ask https://velmor.test/landing",
                        "started https://velmor.test/landing", "finished https://velmor.test/landing"}},
        NavigationCase{"OvertakenNavigationCompletingLateIsIgnored",
                       [](FakeWebView& view, auto&) {
                         // The second start overtakes the first. When the first completes at last,
                         // its id is not that of the page on show, so its failure must not be
                         // reported against /b.
                         const auto first = view.start({L"https://velmor.test/a"});
                         const auto second = view.start({L"https://velmor.test/b"});
                         view.commit(second.id, L"https://velmor.test/b");
                         view.complete(second.id, true);
                         view.complete(first.id, false, kCancelled);
                       },
                       {"ask https://velmor.test/a", "ask https://velmor.test/b", "started https://velmor.test/b",
                        "finished https://velmor.test/b"}},
        NavigationCase{"OvertakenNavigationCompletingFirstIsIgnored",
                       [](FakeWebView& view, auto&) {
                         // Here the overtaken navigation ends before the newer one commits.
                         // Pairing completions by arrival instead of by id would end /b with the
                         // failure of /a.
                         const auto first = view.start({L"https://velmor.test/a"});
                         const auto second = view.start({L"https://velmor.test/b"});
                         view.complete(first.id, false, kCancelled);
                         view.commit(second.id, L"https://velmor.test/b");
                         view.complete(second.id, true);
                       },
                       {"ask https://velmor.test/a", "ask https://velmor.test/b", "started https://velmor.test/b",
                        "finished https://velmor.test/b"}},
        // The engine's error page is off: the failure goes to the shell,
        // which shows a page of its own. ContentLoadingEventArgs::IsErrorPage
        // (reference): "True if the loaded content is an error page." The
        // failed navigation commits the engine's blank error document.
        NavigationCase{"AFailedLoadGoesToTheShellAndNeverFinishes",
                       [](FakeWebView& view, auto&) {
                         const auto started = view.start({L"https://velmor.test/down"});
                         // The last argument marks the commit as an error page. That commit must
                         // not be reported as started; the failure is reported once, on
                         // completion.
                         view.commit(started.id, L"https://velmor.test/down", true);
                         view.complete(started.id, false, kStatusCannotConnect);
                       },
                       {"ask https://velmor.test/down", "failed https://velmor.test/down"}},
        // NavigationCompletedEventArgs::IsSuccess (reference): FALSE "for a
        // navigation that ended up in an error page", "but may also be false
        // for additional scenarios such as window.stop() run on navigated
        // page"; the runtime reports CONNECTION_ABORTED with the answer's
        // HTTP status 200. The page committed and is on show: it finished.
        NavigationCase{"AStoppedPageIsNoFailure",
                       [](FakeWebView& view, auto&) {
                         const auto started = view.start({L"https://velmor.test/slow"});
                         // An ordinary commit, without the error mark, is what decides here: the
                         // completion says false, and the shell still hears started and finished.
                         view.commit(started.id, L"https://velmor.test/slow");
                         view.complete(started.id, false,
                                       static_cast<std::int32_t>(WebErrorStatus::kConnectionAborted), 200);
                       },
                       {"ask https://velmor.test/slow", "started https://velmor.test/slow",
                        "finished https://velmor.test/slow"}},
        // COREWEBVIEW2_WEB_ERROR_STATUS (reference): 17 "valid authentication
        // credentials required" and 18 "valid proxy authentication required"
        // end a navigation whose sign-in was cancelled; the server's own 401
        // / 407 document is committed and shown, which is no failure.
        NavigationCase{"ACancelledSignInShowsTheServersAnswer",
                       [](FakeWebView& view, auto&) {
                         // Two sign-ins run in one case, one for the server and one for a proxy.
                         // Both commit a real document before completing with false, so both
                         // follow the same path to finished.
                         const auto server = view.start({L"https://velmor.test/private"});
                         view.commit(server.id, L"https://velmor.test/private");
                         view.complete(server.id, false,
                                       static_cast<std::int32_t>(WebErrorStatus::kValidAuthenticationCredentialsRequired),
                                       401);
                         const auto proxy = view.start({L"https://velmor.test/behind-proxy"});
                         view.commit(proxy.id, L"https://velmor.test/behind-proxy");
                         view.complete(proxy.id, false,
                                       static_cast<std::int32_t>(WebErrorStatus::kValidProxyAuthenticationRequired),
                                       407);
                       },
                       {"ask https://velmor.test/private", "started https://velmor.test/private",
                        "finished https://velmor.test/private", "ask https://velmor.test/behind-proxy",
                        "started https://velmor.test/behind-proxy", "finished https://velmor.test/behind-proxy"}},
        NavigationCase{"ThePagesNavigationDoesNotTakeTheShellPagesPlace",
                       [](FakeWebView& view, shell::webview2::WebView2Engine& engine) {
                         engine.load(1, "shell://localhost/sent-away");
                         ASSERT_EQ(view.calls.back(), kShellPageText);
                         // The page's own navigation, started before the shell's.
                         const auto page = view.start({L"https://foreign.test/"});
                         // The page's navigation is asked about and cancelled like any other. It
                         // must not use up the expectation of the shell's page, or the about:blank
                         // that follows would be asked about as a stranger.
                         view.complete(page.id, false, kCancelled);
                         const auto shell_page = view.start({L"about:blank"});
                         view.commit(shell_page.id, L"about:blank");
                         view.complete(shell_page.id, true);
                       },
                       {"ask https://foreign.test/", "started shell://localhost/sent-away",
                        "finished shell://localhost/sent-away"}},
        NavigationCase{"TheShellPagesStartMayShowItsDataAddress",
                       [](FakeWebView& view, shell::webview2::WebView2Engine& engine) {
                         engine.load(1, "shell://localhost/sent-away");
                         const auto shell_page = view.start({L"data:text/html;charset=utf-8;base64,PHA+"});
                         view.commit(shell_page.id, L"about:blank");
                         view.complete(shell_page.id, true);
                       },
                       {"started shell://localhost/sent-away", "finished shell://localhost/sent-away"}},
        NavigationCase{"AnAboutBlankOfThePagesOwnIsAsked",
                       [](FakeWebView& view, auto&) {
                         // No shell page was requested in this case, so about:blank gets no
                         // special treatment and the shell is asked about it.
                         const auto started = view.start({L"about:blank"});
                         view.complete(started.id, false, kCancelled);
                       },
                       {"ask about:blank"}},
        NavigationCase{"TheShellPagesNavigationEndingElsewhereIsReportedAsItIs",
                       [](FakeWebView& view, shell::webview2::WebView2Engine& engine) {
                         engine.load(1, "shell://localhost/sent-away");
                         const auto shell_page = view.start({L"about:blank"});
                         view.commit(shell_page.id, L"file:///C:/elsewhere.html");
                         view.complete(shell_page.id, true);
                       },
                       {"started file:///C:/elsewhere.html", "finished file:///C:/elsewhere.html"}},
        NavigationCase{"MessagesFromTheShellsPageOnlyWhileItIsOnShow",
                       [](FakeWebView& view, shell::webview2::WebView2Engine& engine) {
                         // Raises the web message event directly with a chosen sender address. The
                         // message lives on the stack, so it exists only while the handler runs.
                         auto send = [&](const wchar_t* sender) {
                           FakeWebMessage message(sender, L"hi");
                           view.web_message->Invoke(&view, &message);
                         };
                         send(L"about:blank");  // the page's own blank document is not the shell's
                         engine.load(1, "shell://localhost/sent-away");
                         const auto shell_page = view.start({L"about:blank"});
                         view.commit(shell_page.id, L"about:blank");
                         send(L"about:blank");
                         // Only about:blank is translated. A data: sender keeps its own address
                         // even while the shell's page is on show.
                         send(L"data:text/html,x");
                         view.complete(shell_page.id, true);
                         view.load(L"https://velmor.test/back");
                         // Another page has loaded since, so about:blank stands for itself again,
                         // as in the first message of this case.
                         send(L"about:blank");
                       },
                       {"message about:blank hi", "started shell://localhost/sent-away",
                        "message shell://localhost/sent-away hi", "message data:text/html,x hi",
                        "finished shell://localhost/sent-away", "ask https://velmor.test/back",
                        "started https://velmor.test/back", "finished https://velmor.test/back",
                        "message about:blank hi"}}),
    [](const ::testing::TestParamInfo<NavigationCase>& param_info) { return std::string(param_info.param.name); });

// ---- The view's background ------------------------------------------------------------

// The apps theme of this prefix, put back afterwards.
class AppsTheme {
 public:
  // Reads the present value before writing the new one, since the destructor needs it. The flag
  // tells a stored value from an absent one.
  explicit AppsTheme(DWORD light) {
    DWORD size = sizeof saved_;
    had_value_ = RegGetValueW(HKEY_CURRENT_USER, shell::webview2::kPersonalizeKey, L"AppsUseLightTheme",
                              RRF_RT_REG_DWORD, nullptr, &saved_, &size) == ERROR_SUCCESS;
    set(light);
  }
  ~AppsTheme() {
    // An absent value is deleted again instead of being written as the default of saved_, so the
    // registry ends as it began.
    if (had_value_) {
      set(saved_);
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, shell::webview2::kPersonalizeKey, L"AppsUseLightTheme");
    }
  }
  // A copy would restore the registry a second time, and possibly in the middle of a test.
  AppsTheme(const AppsTheme&) = delete;
  AppsTheme& operator=(const AppsTheme&) = delete;

 private:
  static void set(DWORD light) {
    RegSetKeyValueW(HKEY_CURRENT_USER, shell::webview2::kPersonalizeKey, L"AppsUseLightTheme", REG_DWORD, &light,
                    sizeof light);
  }
  // Means something only when had_value_ is true.
  DWORD saved_ = 1;
  bool had_value_ = false;
};

// Turns colours into text so that a failed comparison reads well. Alpha comes first: 255, 32, 32,
// 32 becomes FF202020. The eight digits and the terminator fit easily into the 16 characters.
std::vector<std::wstring> colours(const std::vector<Color>& set) {
  std::vector<std::wstring> texts;
  for (const Color& c : set) {
    wchar_t text[16] = {};
    std::swprintf(text, 16, L"%02X%02X%02X%02X", c.a, c.r, c.g, c.b);
    texts.emplace_back(text);
  }
  return texts;
}

// Follows the background through navigations that end without a page and then through two that
// show one. Only the first real page may change the colour.
TEST(ViewBackground, DarkUntilAPageHasLoadedNotMerelyUntilANavigationEnded) {
  // Zero selects the dark theme. It is declared before the engine so that the theme is in place
  // when the engine opens and is restored only after the engine has gone.
  const AppsTheme theme(0);
  // With defer set, the environment's result is held back until complete() is called, which lets
  // the test look at the state in between.
  StandInEngine stand_in(/*defer=*/true);
  ASSERT_TRUE(stand_in.open());
  // Set for the runtime before the environment exists, so the view is dark
  // from its first frame.
  ASSERT_EQ(stand_in.source->background_variable.size(), 1u);
  EXPECT_EQ(stand_in.source->background_variable[0], std::optional<std::wstring>(L"FF202020"));
  stand_in.source->complete();
  auto& view = stand_in.webview();
  // A reference to the live list, not a copy: later colours show up in it, so the same name can be
  // checked after every step.
  const auto& set = stand_in.controller().backgrounds;
  EXPECT_THAT(colours(set), ElementsAre(L"FF202020"));

  const auto cancelled = view.start({L"https://foreign.test/"});
  // An ended navigation alone is no reason to change colour. Switching here would flash white
  // although nothing has been shown.
  view.complete(cancelled.id, false, kStatusOperationCanceled);
  const auto overtaken = view.start({L"https://velmor.test/a"});
  // This start overtakes the one before it, so the success reported for that one below belongs to
  // a page that never came on show.
  const auto failing = view.start({L"https://velmor.test/down"});
  view.complete(overtaken.id, true);  // not the navigation on show
  view.commit(failing.id, L"https://velmor.test/down", true);  // the engine's error document
  view.complete(failing.id, false, kStatusCannotConnect);
  EXPECT_THAT(colours(set), ElementsAre(L"FF202020"));

  view.load(L"https://velmor.test/");
  // The first page that truly loads turns the background opaque white, the second entry in the
  // list.
  EXPECT_THAT(colours(set), ElementsAre(L"FF202020", L"FFFFFFFF"));
  view.load(L"https://velmor.test/next");
  // The next page sets nothing further; the size stays at two because the change is made once.
  EXPECT_EQ(set.size(), 2u);
}

// In the light theme nothing is overridden, neither through the variable before the environment
// exists nor on the controller afterwards.
TEST(ViewBackground, LightThemeLeavesTheRuntimesDefault) {
  const AppsTheme theme(1);
  StandInEngine stand_in;
  ASSERT_TRUE(stand_in.open());
  ASSERT_EQ(stand_in.source->background_variable.size(), 1u);
  // One entry is recorded and it is empty: the variable was looked at when the environment was
  // requested, and it was not set.
  EXPECT_EQ(stand_in.source->background_variable[0], std::nullopt);
  EXPECT_TRUE(stand_in.controller().backgrounds.empty());
}

// COLORREF keeps red in its lowest byte, so RGB(0x01, 0xAB, 0xFE) is 0x00FEAB01 as a number and
// has to be reordered to give FF01ABFE. The grey value reads the same either way; the second line
// is the one that checks the order.
TEST(ViewBackground, TheVariableIsOpaqueArgbInHex) {
  EXPECT_EQ(shell::webview2::default_background_value(RGB(0x20, 0x20, 0x20)), L"FF202020");
  EXPECT_EQ(shell::webview2::default_background_value(RGB(0x01, 0xAB, 0xFE)), L"FF01ABFE");
}

// ---- The missing-runtime dialog -------------------------------------------------------

TEST(MissingRuntime, TheDialogRunsAfterTheEnginesCallbackHasReturned) {
  // Deferring separates the request from its answer, so the state straight after the engine's
  // callback can be seen.
  StandInEngine stand_in(/*defer=*/true);
  stand_in.source->environment_result = shell::webview2::kRuntimeNotFound;
  // Opening still succeeds, because the lookup's failure arrives only with the deferred result.
  ASSERT_TRUE(stand_in.open());
  stand_in.source->complete();
  // The callback has returned by now and nothing has been shown or reported. A dialog runs its own
  // message loop, and inside the callback that would let other messages re-enter the engine
  // halfway through.
  EXPECT_EQ(stand_in.source->dialogs, 0);
  EXPECT_TRUE(stand_in.events.journal.empty());
  // The dialog and the failure event wait in the message queue, so they happen only once messages
  // are pumped.
  pump_messages();
  EXPECT_EQ(stand_in.source->dialogs, 1);
  // Counts dialogs opened while a handler was still running, which catches a dialog that is shown
  // once but too early.
  EXPECT_EQ(stand_in.source->dialogs_inside_handler, 0);
  ASSERT_EQ(stand_in.events.journal.size(), 1u);
  EXPECT_THAT(stand_in.events.journal[0], HasSubstr("failed the WebView2 Runtime was not found (HRESULT 0x80070002"));
}

// ---- The loader's overrides -----------------------------------------------------------------

using shell::webview2::find_runtime;
using shell::webview2::OverrideOrigin;
using shell::webview2::Runtime;
using shell::webview2::RuntimeRegistration;
using shell::webview2::RuntimeSearch;

const FakeRuntimeCall& call_of(const Runtime& runtime) {
  HMODULE module = GetModuleHandleW(runtime.library_path().c_str());
  // GetProcAddress returns a generic function pointer. Going through void (*)() is the usual
  // neutral step before casting to the real signature.
  auto get = reinterpret_cast<FakeRuntimeCall* (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "velmor_fake_runtime_call")));
  // Without the export the caller gets an all-zero record, so its expectations fail with readable
  // values instead of a null pointer being called.
  static const FakeRuntimeCall none{};
  return get != nullptr ? *get() : none;
}

// Sets an environment variable for the test's length.
class Variable {
 public:
  // A null value removes the variable, so the same class can also make sure that a variable is
  // unset for a while.
  Variable(const wchar_t* name, const std::optional<std::wstring>& value) : name_(name) {
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
  }
  // Removes the variable whatever was there before, so a test leaves it unset for the next one.
  ~Variable() { SetEnvironmentVariableW(name_, nullptr); }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object. The tests pass string literals.
  const wchar_t* name_;
};

// Which place sets a value: a policy for this program, a policy for
// another program only, or the environment variable.
struct Setting {
  // The other-program and every-program settings are written among the machine's policies. They
  // differ from kMachine only in the value name they are stored under.
  enum Where { kMachine, kUser, kOtherProgram, kEveryProgram, kEnvironment } where;
  std::wstring value;  // for folders: a key of the fixture's folders
};

// The three lists are independent of each other, and one list may set the same value in several
// places to show which place wins.
struct OverrideCase {
  const char* name;
  std::vector<Setting> folder;
  std::vector<Setting> channel;
  std::vector<Setting> data;
  // For an installed runtime this names the folder above the version, so the test compares only
  // the beginning of the path.
  std::wstring expected_runtime;  // a key of the fixture's folders
  std::string expected_chosen_by;
  std::wstring expected_data;  // the profile folder the engine gets
};

void PrintTo(const OverrideCase& c, std::ostream* out) { *out << c.name; }

// Gives each test its own registry branch and temporary folder, in which runtimes are laid out as
// files and policies as registry values. The real lookup then runs against them without touching
// the policies of the machine.
class Loader : public ::testing::Test {
 protected:
  // The process id keeps runs that happen at the same time apart. The branch lies under the
  // current user, where no administrator rights are needed.
  Loader() : key_(L"Software\\VelmorWineTest\\overrides-" + std::to_wstring(GetCurrentProcessId())) {}
  // Removes the branch with everything under it, client keys as well as policies. The temporary
  // folder follows when temp_ is destroyed.
  ~Loader() override { RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }

  // <root>\<version>\EBWebView\x64\EmbeddedBrowserWebView.dll from `dll`;
  // returns the engine's path.
  static std::wstring place_engine(const std::wstring& root, const std::wstring& dll) {
    std::wstring folder = root;
    // CreateDirectoryW makes one level at a time and the root itself must exist already. Folders
    // left from an earlier call are simply used again.
    for (const auto* part : {L"EBWebView", L"x64"}) {
      folder += L"\\";
      folder += part;
      CreateDirectoryW(folder.c_str(), nullptr);
    }
    const std::wstring path = folder + L"\\EmbeddedBrowserWebView.dll";
    // The FALSE allows overwriting, so a test can put a different library in the place of an
    // earlier one.
    EXPECT_TRUE(CopyFileW(dll.c_str(), path.c_str(), FALSE)) << GetLastError();
    return path;
  }
  // Only builds the path and creates nothing. A name may contain backslashes to reach deeper.
  std::wstring folder(const std::wstring& name) const { return temp_.path() + L"\\" + name; }
  // A runtime folder `name` holding a copy of `dll`.
  std::wstring runtime_folder(const std::wstring& name, const wchar_t* dll = L"velmor_fake_engine.dll") {
    // Creates the last level only, so the parents of a nested name have to be made beforehand.
    CreateDirectoryW(folder(name).c_str(), nullptr);
    return place_engine(folder(name), program_folder() + L"\\" + dll);
  }
  // An installed channel: a client key with "pv" and "location".
  RuntimeRegistration installed(const std::wstring& name, int channel, const std::wstring& version) {
    CreateDirectoryW(folder(name).c_str(), nullptr);
    // An installed runtime has one level more than a fixed folder: the engine lies under the
    // version, and the registry names only the folder above it.
    CreateDirectoryW((folder(name) + L"\\" + version).c_str(), nullptr);
    place_engine(folder(name) + L"\\" + version, program_folder() + L"\\velmor_fake_engine.dll");
    const std::wstring subkey = key_ + L"\\clients\\" + name;
    RegSetKeyValueW(HKEY_CURRENT_USER, subkey.c_str(), L"pv", REG_SZ, version.c_str(),
                    static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
    const std::wstring location = folder(name);
    RegSetKeyValueW(HKEY_CURRENT_USER, subkey.c_str(), L"location", REG_SZ, location.c_str(),
                    static_cast<DWORD>((location.size() + 1) * sizeof(wchar_t)));
    return {HKEY_CURRENT_USER, subkey, L"", channel};
  }
  RuntimeSearch search() {
    RuntimeSearch result;
    // Installs two channels, stable as 0 and canary as 3. The order of this list matters to a test
    // below, which drops canary by removing the last entry. Each call also copies the working
    // engines into place again.
    result.registrations = {installed(L"stable", 0, L"120.0.0.1"), installed(L"canary", 3, L"122.0.0.1")};
    // The machine's policies are redirected to a key under the current user too, so policies
    // really set on the computer cannot influence the result.
    result.policies.machine_root = HKEY_CURRENT_USER;
    result.policies.machine_key = key_ + L"\\machine";
    result.policies.user_root = HKEY_CURRENT_USER;
    result.policies.user_key = key_ + L"\\user";
    // Given explicitly because the test program's own file name differs. Policies are matched
    // against this name.
    result.policies.program_name = L"Velmor.exe";
    return result;
  }
  // How a policy's value is written: a folder of the fixture, a number
  // (as group policy writes the release channel), or text.
  enum class Kind { kFolder, kNumber, kText };
  // Writes `settings` of `policy`, whose environment form is `variable`.
  void apply(const std::vector<Setting>& settings, const wchar_t* policy, const wchar_t* variable, Kind kind,
             std::vector<std::unique_ptr<Variable>>& variables) {
    for (const Setting& setting : settings) {
      const std::wstring value = kind == Kind::kFolder ? folder(setting.value) : setting.value;
      if (setting.where == Setting::kEnvironment) {
        // The caller's vector owns the variables. They must stay set after this function returns,
        // until the lookup has been made.
        variables.push_back(std::make_unique<Variable>(variable, value));
        continue;
      }
      // A policy for another program sits under the machine's policies.
      const bool machine = setting.where != Setting::kUser;
      // The policy is a key and the program is a value name in it, for example
      // machine\\BrowserExecutableFolder with a value named Velmor.exe.
      const std::wstring subkey = key_ + (machine ? L"\\machine\\" : L"\\user\\") + policy;
      const wchar_t* name = setting.where == Setting::kOtherProgram ? L"Other.exe"
                            : setting.where == Setting::kEveryProgram ? L"*"
                                                                      : L"Velmor.exe";
      if (kind == Kind::kNumber) {
        // The text must be a number, since std::stoul throws otherwise. Policies get a real DWORD
        // here, while the environment form above keeps the text.
        const DWORD number = static_cast<DWORD>(std::stoul(value));
        RegSetKeyValueW(HKEY_CURRENT_USER, subkey.c_str(), name, REG_DWORD, &number, sizeof number);
      } else {
        RegSetKeyValueW(HKEY_CURRENT_USER, subkey.c_str(), name, REG_SZ, value.c_str(),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
      }
    }
  }

  std::wstring key_;
  TempFolder temp_;
};

// Joins the fixture with the table, so every case starts from an empty registry branch and its own
// folders.
class LoaderOverrides : public Loader, public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(LoaderOverrides, ChooseTheRuntimeAndProfileInTheDocumentedOrder) {
  const OverrideCase& c = GetParam();
  // All four candidates exist and work in every case. A wrong choice therefore shows up as the
  // wrong folder, not merely as a runtime that could not be found.
  for (const auto* name : {L"machine-folder", L"user-folder", L"env-folder", L"other-folder"}) runtime_folder(name);
  RuntimeSearch lookup = search();
  // Keeps the case's environment variables set until the end of the test, and so during
  // create_environment as well.
  std::vector<std::unique_ptr<Variable>> variables;
  apply(c.folder, L"BrowserExecutableFolder", L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", Kind::kFolder, variables);
  apply(c.channel, L"ChannelSearchKind", L"WEBVIEW2_CHANNEL_SEARCH_KIND", Kind::kNumber, variables);
  apply(c.data, L"UserDataFolder", L"WEBVIEW2_USER_DATA_FOLDER", Kind::kText, variables);

  HRESULT failure = S_OK;
  auto runtime = find_runtime(lookup, &failure);
  ASSERT_TRUE(runtime) << runtime.error().message;
  // rfind with position 0 asks whether the path begins with the expected folder. An installed
  // runtime passes with its version behind, as in stable\\120.0.0.1.
  EXPECT_EQ(runtime.value().folder().rfind(folder(c.expected_runtime), 0), 0u) << shell::win::to_utf8(runtime.value().folder());
  // The library must come from the chosen folder itself, so the reported folder and the loaded
  // file cannot drift apart.
  EXPECT_EQ(runtime.value().library_path().rfind(runtime.value().folder() + L"\\EBWebView\\x64\\", 0), 0u);
  EXPECT_EQ(runtime.value().chosen_by(), c.expected_chosen_by);

  EXPECT_EQ(runtime.value().create_environment(L"C:\\program\\profile", nullptr), S_OK);
  const FakeRuntimeCall& call = call_of(runtime.value());
  // Exactly one call has to reach the engine, which also shows that the record belongs to this
  // run.
  EXPECT_EQ(call.calls, 1);
  EXPECT_EQ(std::wstring(call.user_data_folder), c.expected_data);
}

constexpr auto kMachine = Setting::kMachine;
constexpr auto kUser = Setting::kUser;
constexpr auto kOther = Setting::kOtherProgram;
constexpr auto kEveryProgram = Setting::kEveryProgram;
constexpr auto kEnv = Setting::kEnvironment;
// The same path that the test passes to create_environment. The two must stay equal, because cases
// without a data override expect it back unchanged.
const std::wstring kOwnProfile = L"C:\\program\\profile";

// The installed channels are 0 and 3. A search kind of 1 begins at the far end and meets canary
// first, while 0 or nothing finds stable. Where several places set a value the environment wins,
// then the machine, then the user, and each of the three settings is decided on its own.
INSTANTIATE_TEST_SUITE_P(
    Wine, LoaderOverrides,
    ::testing::Values(
        OverrideCase{"NothingSetTakesTheInstalledRuntime", {}, {}, {}, L"stable",
                     "installed WebView2 Runtime, per user", kOwnProfile},
        OverrideCase{"ChannelSearchKindFromTheEnvironment", {}, {{kEnv, L"1"}}, {}, L"canary",
                     "installed Edge Canary, per user", kOwnProfile},
        OverrideCase{"ChannelSearchKindFromTheUsersPolicyAsANumber", {}, {{kUser, L"1"}}, {}, L"canary",
                     "installed Edge Canary, per user", kOwnProfile},
        OverrideCase{"TheEnvironmentsChannelOverTheMachinePolicy", {}, {{kMachine, L"0"}, {kEnv, L"1"}}, {},
                     L"canary", "installed Edge Canary, per user", kOwnProfile},
        OverrideCase{"MachinePolicyChannelOverTheUsers", {}, {{kMachine, L"0"}, {kUser, L"1"}}, {}, L"stable",
                     "installed WebView2 Runtime, per user", kOwnProfile},
        OverrideCase{"FolderFromTheEnvironment", {{kEnv, L"env-folder"}}, {}, {}, L"env-folder",
                     "BrowserExecutableFolder WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", kOwnProfile},
        OverrideCase{"TheEnvironmentsFolderOverTheUsersPolicy", {{kUser, L"user-folder"}, {kEnv, L"env-folder"}}, {},
                     {}, L"env-folder", "BrowserExecutableFolder WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", kOwnProfile},
        OverrideCase{"TheEnvironmentsFolderOverAllPolicies",
                     {{kMachine, L"machine-folder"}, {kUser, L"user-folder"}, {kEnv, L"env-folder"}},
                     {{kEnv, L"1"}}, {}, L"env-folder", "BrowserExecutableFolder WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                     kOwnProfile},
        OverrideCase{"MachinePolicyFolderOverTheUsers", {{kMachine, L"machine-folder"}, {kUser, L"user-folder"}}, {},
                     {}, L"machine-folder", "BrowserExecutableFolder machine policy", kOwnProfile},
        OverrideCase{"UserPolicyFolderWithoutOthers", {{kUser, L"user-folder"}}, {}, {}, L"user-folder",
                     "BrowserExecutableFolder user policy", kOwnProfile},
        OverrideCase{"PolicyForAnotherProgramIsNotOurs", {{kOther, L"other-folder"}}, {}, {}, L"stable",
                     "installed WebView2 Runtime, per user", kOwnProfile},
        OverrideCase{"PolicyForEveryProgramIsOurs", {{kEveryProgram, L"other-folder"}}, {}, {}, L"other-folder",
                     "BrowserExecutableFolder machine policy", kOwnProfile},
        OverrideCase{"DataFolderFromTheEnvironment", {}, {}, {{kEnv, L"D:\\env-data"}}, L"stable",
                     "installed WebView2 Runtime, per user", L"D:\\env-data"},
        OverrideCase{"TheEnvironmentsDataFolderOverThePolicy", {}, {},
                     {{kUser, L"D:\\user-data"}, {kEnv, L"D:\\env-data"}}, L"stable",
                     "installed WebView2 Runtime, per user", L"D:\\env-data"},
        OverrideCase{"DataFolderFromThePolicy", {}, {}, {{kUser, L"D:\\user-data"}}, L"stable",
                     "installed WebView2 Runtime, per user", L"D:\\user-data"}),
    [](const ::testing::TestParamInfo<OverrideCase>& param_info) { return std::string(param_info.param.name); });

TEST_F(Loader, ARuntimeWithoutTheEntryPointIsNotCalledMissing) {
  runtime_folder(L"broken", L"velmor_fake_loader.dll");  // a library without the engine's export
  // The variable names the folder explicitly, so the lookup must judge this library and may not
  // turn quietly to the installed runtimes.
  const Variable named(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder(L"broken"));
  HRESULT failure = S_OK;
  auto runtime = find_runtime(search(), &failure);
  ASSERT_FALSE(runtime);
  // A library that is present but unusable has its own code. Reporting it as missing would send
  // the user to install what is already there.
  EXPECT_EQ(failure, shell::webview2::kRuntimeWithoutEntryPoint);
  EXPECT_THAT(runtime.error().message, HasSubstr("has no entry point CreateWebViewEnvironmentWithOptionsInternal"));
  EXPECT_THAT(runtime.error().message, HasSubstr("named by BrowserExecutableFolder WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"));
  EXPECT_THAT(runtime.error().message, Not(HasSubstr("Runtime was not found")));

  // An installed channel in the same state: the same message, and the
  // search goes on to a usable channel after it.
  const Variable unset(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", std::nullopt);
  // Builds the lookup again and restores working engines, so it has to come before stable's
  // library is replaced on the next line. In the other order the copy would be undone.
  RuntimeSearch lookup = search();
  CopyFileW((program_folder() + L"\\velmor_fake_loader.dll").c_str(),
            (folder(L"stable") + L"\\120.0.0.1\\EBWebView\\x64\\EmbeddedBrowserWebView.dll").c_str(), FALSE);
  auto fallback = find_runtime(lookup, &failure);
  ASSERT_TRUE(fallback) << fallback.error().message;
  // Stable comes first in the search but has no entry point, so the result is canary. For
  // installed channels an unusable one is skipped, unlike a folder that was named explicitly.
  EXPECT_EQ(fallback.value().chosen_by(), "installed Edge Canary, per user");
  // search() lists stable and then canary, so this leaves only the unusable stable, whose own
  // failure must then be the one reported.
  lookup.registrations.pop_back();  // no canary
  auto broken = find_runtime(lookup, &failure);
  ASSERT_FALSE(broken);
  EXPECT_EQ(failure, shell::webview2::kRuntimeWithoutEntryPoint);
  EXPECT_THAT(broken.error().message, HasSubstr("has no entry point"));
}

// Goes through the source the program itself uses, with its default search. The variable alone
// steers it to the unusable folder.
TEST_F(Loader, AnUnusableRuntimeGetsItsOwnReportWithoutTheDownloadDialog) {
  runtime_folder(L"broken", L"velmor_fake_loader.dll");
  const Variable named(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder(L"broken"));
  auto source = shell::webview2::installed_runtime();
  // The lookup comes before show_runtime_missing, which has to tell this failure apart from a
  // runtime that is really absent.
  auto found = source->find();
  ASSERT_FALSE(found);
  EXPECT_THAT(found.error().message, HasSubstr("has no entry point"));

  std::atomic<bool> returned{false};
  // Runs on a thread of its own because a dialog shown by mistake would block the caller, and with
  // it the whole test program.
  std::thread shown([&] {
    source->show_runtime_missing();
    returned = true;
  });
  // Waits up to 30 * 100 ms, or three seconds, for the call to return. Only a call that is still
  // running then counts as a dialog on show.
  for (int i = 0; i < 30 && !returned; ++i) Sleep(100);
  // Taken before the rescue loop, which makes the call return and would hide that a dialog had
  // been there.
  const bool dialog_shown = !returned;
  // A dialog shown by mistake is answered, so that the test ends.
  for (int i = 0; i < 50 && !returned; ++i) {
    // Presses the OK button by message, without waiting for the dialog to handle it. The loop
    // tries for up to 50 * 200 ms, or ten seconds.
    if (HWND dialog = FindWindowW(nullptr, L"Error")) PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    Sleep(200);
  }
  // A std::thread that is still joinable when destroyed ends the program, so it is either joined
  // or let go here.
  if (returned) {
    shown.join();
  } else {
    shown.detach();
  }
  EXPECT_FALSE(dialog_shown);
}

// The CreateCoreWebView2EnvironmentWithOptions reference (browserExecutableFolder):
// a folder of Microsoft Edge's own is refused, "the API returns
// HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)"; a relative folder is
// "relative to the folder that contains the app's executable".
TEST_F(Loader, EdgesOwnFolderIsRefusedAndARelativeFolderIsTheProgramsOwn) {
  // The levels are made one by one, because neither CreateDirectoryW nor runtime_folder creates
  // missing parents.
  CreateDirectoryW(folder(L"Edge").c_str(), nullptr);
  CreateDirectoryW(folder(L"Edge\\Application").c_str(), nullptr);
  // A complete and working runtime lies here, so the refusal below can come only from the path.
  runtime_folder(L"Edge\\Application\\120.0.0.1");
  runtime_folder(L"beside");
  RuntimeSearch lookup = search();
  // Stands in for the folder of the program's executable, against which a relative value is
  // resolved.
  lookup.policies.program_folder = temp_.path();
  {
    // The inner block ends this variable before the same name is set again for the relative
    // folder.
    const Variable named(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder(L"Edge\\Application\\120.0.0.1"));
    HRESULT failure = S_OK;
    auto runtime = find_runtime(lookup, &failure);
    ASSERT_FALSE(runtime) << shell::win::to_utf8(runtime.value().folder());
    EXPECT_EQ(failure, shell::webview2::kEdgeFolderNotSupported);
    EXPECT_THAT(runtime.error().message, HasSubstr("Microsoft Edge's own"));
  }
  // The value ends in a backslash, yet the folder compared below has none: the separator is
  // dropped while the path is resolved.
  const Variable relative(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"beside\\");
  // The pointer for the failure code is optional; here only the message would be of interest.
  auto runtime = find_runtime(lookup);
  ASSERT_TRUE(runtime) << runtime.error().message;
  EXPECT_EQ(runtime.value().folder(), folder(L"beside"));
}

TEST_F(Loader, AFolderWithoutARuntimeIsNotFoundAndNamesTheFolder) {
  // The folder exists but holds no engine, which differs from the unusable library above and is
  // reported as not found.
  CreateDirectoryW(folder(L"empty").c_str(), nullptr);
  const Variable named(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder(L"empty") + L"\\");
  HRESULT failure = S_OK;
  auto runtime = find_runtime(search(), &failure);
  ASSERT_FALSE(runtime);  // the installed runtime is not used instead
  EXPECT_EQ(failure, shell::webview2::kRuntimeNotFound);
  // The folder appears in the message without the trailing backslash it was given, followed at
  // once by the place that named it.
  EXPECT_THAT(runtime.error().message,
              HasSubstr("the WebView2 Runtime was not found in " + shell::win::to_utf8(folder(L"empty")) + " (named by"));
}

TEST_F(Loader, TheDefaultSearchIsForThisProgramAcrossAllChannels) {
  const RuntimeSearch defaults = shell::webview2::default_runtime_search();
  // With no name passed, the file name of the running program is used, here that of this test
  // program.
  EXPECT_EQ(defaults.policies.program_name, L"wine_runtime_rules_test.exe");
  EXPECT_EQ(defaults.policies.machine_root, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(defaults.policies.machine_key, L"Software\\Policies\\Microsoft\\Edge\\WebView2");
  EXPECT_EQ(defaults.policies.user_root, HKEY_CURRENT_USER);
  // Four channels, each looked up under two roots, give eight entries.
  ASSERT_EQ(defaults.registrations.size(), 8u);
  for (std::size_t i = 0; i < defaults.registrations.size(); ++i) {
    // Entries come in pairs, the machine's and then the user's: 0 and 1 are channel 0, 6 and 7 are
    // channel 3. An installation for all users is thus tried before one of the same channel for a
    // single user.
    EXPECT_EQ(defaults.registrations[i].channel, static_cast<int>(i / 2));
    EXPECT_EQ(defaults.registrations[i].root, i % 2 == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER);
  }
  // Entry 6 is channel 6 / 2 = 3 under the machine's root, so this ties the highest channel number
  // to its client key.
  EXPECT_THAT(defaults.registrations[6].subkey, HasSubstr(L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}"));
  // A name that is passed in takes the place of the running program's file name.
  EXPECT_EQ(shell::webview2::default_runtime_search(L"Velmor.exe").policies.program_name, L"Velmor.exe");
}

// ---- The loader's documented precedence, as plain lookups ---------------------------

using shell::webview2::OverrideSources;
using shell::webview2::RuntimeOverrides;

// One place that sets a value: a variable (app_id empty) or a policy.
struct Source {
  // When this is empty, app_id is not looked at, since a variable applies to whichever program
  // reads it.
  std::optional<OverrideOrigin> scope;  // nullopt: the environment variable
  std::wstring app_id;
  std::wstring value;
};

struct PrecedenceCase {
  const char* name;
  // The order in this list carries no rank. Several cases put the losing place first to show that.
  std::vector<Source> set;  // all for BrowserExecutableFolder
  // The names a policy may be stored under, strongest first. With an empty list no policy can
  // match.
  std::vector<std::wstring> app_ids;
  std::optional<std::wstring> expected;
  std::optional<OverrideOrigin> expected_origin;
};

void PrintTo(const PrecedenceCase& c, std::ostream* out) { *out << c.name; }

// Checks the order of precedence with two small functions in place of the registry and the
// environment, so these cases write nothing to the system.
class OverridePrecedence : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(OverridePrecedence, TheVariableThenTheMachineThenTheUserEachByAppIdThenNameThenStar) {
  const PrecedenceCase& c = GetParam();
  OverrideSources sources;
  // Answers for one variable name only, so the other settings must come out empty. The case is
  // captured by reference and outlives both functions.
  sources.variable = [&](const wchar_t* name) -> std::optional<std::wstring> {
    if (std::wstring(name) != L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER") return std::nullopt;
    for (const Source& source : c.set) {
      if (!source.scope) return source.value;
    }
    return std::nullopt;
  };
  sources.policy = [&](OverrideOrigin scope, const wchar_t* policy,
                       const std::wstring& app_id) -> std::optional<std::wstring> {
    if (std::wstring(policy) != L"BrowserExecutableFolder") return std::nullopt;
    for (const Source& source : c.set) {
      // Comparing an optional with a plain scope is false when it is empty, so entries meant for
      // the variable are never taken for policies.
      if (source.scope == scope && source.app_id == app_id) return source.value;
    }
    return std::nullopt;
  };
  const RuntimeOverrides overrides = shell::webview2::resolve_runtime_overrides(sources, c.app_ids);
  // Stops the test on a mismatch, because the lines below read the value through the optional.
  ASSERT_EQ(overrides.browser_executable_folder.has_value(), c.expected.has_value());
  if (c.expected) {
    EXPECT_EQ(overrides.browser_executable_folder->value, *c.expected);
    // The origin is checked beside the value because it later appears in messages about who chose
    // the runtime.
    EXPECT_EQ(overrides.browser_executable_folder->origin, *c.expected_origin);
  }
  // Only the folder setting was given a source. A value here would mean that one setting's answer
  // had leaked into another.
  EXPECT_FALSE(overrides.user_data_folder);
  EXPECT_FALSE(overrides.channel_search_kind);
}

constexpr auto kFromMachine = OverrideOrigin::kMachinePolicy;
constexpr auto kFromUser = OverrideOrigin::kUserPolicy;
constexpr auto kFromVariable = OverrideOrigin::kEnvironment;
// The order is the precedence itself: the application id, then the file name, then the star for
// every program.
const std::vector<std::wstring> kVelmorIds{L"Velmor.Desktop", L"Velmor.exe", L"*"};

// The place outranks the name: the machine's star beats the user's entry for Velmor.exe. In
// EmptyValuesAreUnset the empty variable and the empty machine policy are both passed over, so the
// user's star gives u. With no names even a star policy is ignored, while the variable still
// counts.
INSTANTIATE_TEST_SUITE_P(
    Table, OverridePrecedence,
    ::testing::Values(
        PrecedenceCase{"NothingSet", {}, kVelmorIds, std::nullopt, std::nullopt},
        PrecedenceCase{"VariableOverBothPolicies",
                       {{kFromMachine, L"Velmor.exe", L"m"}, {kFromUser, L"Velmor.exe", L"u"}, {std::nullopt, L"", L"v"}},
                       kVelmorIds, L"v", kFromVariable},
        PrecedenceCase{"MachineOverUser", {{kFromUser, L"Velmor.exe", L"u"}, {kFromMachine, L"Velmor.exe", L"m"}},
                       kVelmorIds, L"m", kFromMachine},
        PrecedenceCase{"AppUserModelIdOverTheFileName",
                       {{kFromMachine, L"Velmor.exe", L"name"}, {kFromMachine, L"Velmor.Desktop", L"aumid"}},
                       kVelmorIds, L"aumid", kFromMachine},
        PrecedenceCase{"FileNameOverStar", {{kFromUser, L"*", L"star"}, {kFromUser, L"Velmor.exe", L"name"}},
                       kVelmorIds, L"name", kFromUser},
        PrecedenceCase{"StarForEveryProgram", {{kFromUser, L"*", L"star"}}, kVelmorIds, L"star", kFromUser},
        PrecedenceCase{"TheMachinesStarOverTheUsersName",
                       {{kFromUser, L"Velmor.exe", L"name"}, {kFromMachine, L"*", L"star"}}, kVelmorIds, L"star",
                       kFromMachine},
        PrecedenceCase{"AnotherProgramsValueIsNotOurs", {{kFromMachine, L"Other.exe", L"other"}}, kVelmorIds,
                       std::nullopt, std::nullopt},
        PrecedenceCase{"EmptyValuesAreUnset", {{std::nullopt, L"", L""}, {kFromMachine, L"Velmor.exe", L""},
                                               {kFromUser, L"*", L"u"}},
                       kVelmorIds, L"u", kFromUser},
        PrecedenceCase{"NoProgramNameNoPolicy", {{kFromMachine, L"*", L"star"}}, {}, std::nullopt, std::nullopt},
        PrecedenceCase{"NoProgramNameTheVariableStill", {{std::nullopt, L"", L"v"}}, {}, L"v", kFromVariable}),
    [](const ::testing::TestParamInfo<PrecedenceCase>& param_info) { return std::string(param_info.param.name); });

TEST(OverridePrecedence, TheAppIdsAreTheAppUserModelIdTheFileNameAndStar) {
  shell::webview2::PolicyLocations policies;
  // With neither an id nor a file name the list is empty, without even the star, so a program that
  // cannot be identified follows no policy.
  EXPECT_TRUE(shell::webview2::policy_app_ids(policies).empty());
  policies.program_name = L"Velmor.exe";
  // The star is added once a name is known, and it always comes last.
  EXPECT_EQ(shell::webview2::policy_app_ids(policies), (std::vector<std::wstring>{L"Velmor.exe", L"*"}));
  policies.app_user_model_id = L"Velmor.Desktop";
  // The application id goes in front of the file name although it was set later, which gives the
  // very list the table above uses.
  EXPECT_EQ(shell::webview2::policy_app_ids(policies), kVelmorIds);
}

struct FolderCase {
  const wchar_t* value;
  std::optional<std::wstring> expected;  // nullopt: refused as Edge's own
};

TEST(BrowserFolder, RelativeIsTheProgramsAndEdgesOwnIsNotSupported) {
  // The check for Edge's own folder ignores letter case, accepts both kinds of slash and compares
  // whole folder names, so EdgeWebView\\Application passes. A relative path is joined to the
  // program's folder as it stands, keeping the dot, and only a trailing separator is removed.
  const FolderCase cases[] = {
      {L"D:\\runtime\\", L"D:\\runtime"},
      {L"D:/runtime", L"D:/runtime"},
      {L"\\\\server\\share\\runtime", L"\\\\server\\share\\runtime"},
      {L"runtime", L"C:\\Apps\\Velmor\\runtime"},
      {L".\\fixed\\120.0\\", L"C:\\Apps\\Velmor\\.\\fixed\\120.0"},
      {L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\120.0.2210.91", std::nullopt},
      {L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application", std::nullopt},
      {L"c:/program files/microsoft/EDGE/application/", std::nullopt},
      {L"Edge\\Application\\120.0", std::nullopt},  // relative, then Edge's
      {L"D:\\EdgeWebView\\Application\\120.0", L"D:\\EdgeWebView\\Application\\120.0"},
  };
  for (const FolderCase& c : cases) {
    HRESULT failure = S_OK;
    auto folder = shell::webview2::browser_folder_path(c.value, L"C:\\Apps\\Velmor", &failure);
    // Stops at a mismatch, since value() below may be read only when there is a folder. The input
    // is printed because the cases have no names.
    ASSERT_EQ(folder.ok(), c.expected.has_value()) << shell::win::to_utf8(c.value);
    if (c.expected) {
      EXPECT_EQ(folder.value(), *c.expected);
    } else {
      EXPECT_EQ(failure, shell::webview2::kEdgeFolderNotSupported) << shell::win::to_utf8(c.value);
    }
  }
}

// The first two fields choose the direction of the search and the third limits it to certain
// channels. An empty field means the setting is absent.
struct ChannelCase {
  std::optional<std::wstring> search_kind;
  std::optional<std::wstring> preference;
  std::optional<std::wstring> release_channels;
  std::vector<int> expected;
};

TEST(ChannelSearch, ListedChannelsInTheKindsOrder) {
  // The release list selects channels but does not order them. For 3, 1,1 the space and the repeat
  // are dropped and the default direction gives 1, 3. With kind 1 the order 3, 2, 1, 0 is cut down
  // to 2, 0. In x,9,1 only 1 names a channel.
  const ChannelCase cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, {0, 1, 2, 3}},
      {L"1", std::nullopt, std::nullopt, {3, 2, 1, 0}},
      {L"0", std::nullopt, std::nullopt, {0, 1, 2, 3}},
      {std::nullopt, L"1", std::nullopt, {3, 2, 1, 0}},
      // The search kind, where set, decides over the older preference.
      {L"0", L"1", std::nullopt, {0, 1, 2, 3}},
      {std::nullopt, std::nullopt, L"0,2", {0, 2}},
      {std::nullopt, std::nullopt, L"3, 1,1", {1, 3}},
      {L"1", std::nullopt, L"2,0", {2, 0}},
      {std::nullopt, std::nullopt, L"x,9,1", {1}},
      // A list naming no channel is no list.
      {std::nullopt, std::nullopt, L"7", {0, 1, 2, 3}},
  };
  for (const ChannelCase& c : cases) {
    // A fresh object for every case, so no setting stays behind from the one before.
    RuntimeOverrides overrides;
    // The three settings carry different origins on purpose of variety only in the test data; the
    // order returned depends on their values.
    if (c.search_kind) overrides.channel_search_kind = shell::webview2::RuntimeOverride{*c.search_kind, kFromUser};
    if (c.preference) overrides.release_channel_preference = shell::webview2::RuntimeOverride{*c.preference, kFromVariable};
    if (c.release_channels) overrides.release_channels = shell::webview2::RuntimeOverride{*c.release_channels, kFromMachine};
    EXPECT_EQ(shell::webview2::channel_search_order(overrides), c.expected)
        << shell::win::to_utf8(c.release_channels.value_or(L"-"));
  }
}

}  // namespace
}  // namespace velmor::wine_test
