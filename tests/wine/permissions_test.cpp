// Permissions against the stand-in WebView2 (permissions.cpp).
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace velmor::wine_test {
namespace {

using ::testing::ElementsAre;

struct PermissionCase {
  const wchar_t* uri;
  PermissionKind kind;
  PermissionState state;              // what the backend answered
  std::optional<BOOL> saves_in_profile;
};

class PermissionTable : public EngineTest, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(PermissionTable, ForeignRequestsAreDeniedAndNoAnswerIsKeptInTheProfile) {
  open_window();
  const auto& c = GetParam();
  FakePermissionArgs args(c.uri, c.kind);
  ASSERT_HRESULT_SUCCEEDED(webview().permission_requested->Invoke(&webview(), &args));
  EXPECT_EQ(args.state, c.state);
  EXPECT_EQ(args.saves_in_profile, c.saves_in_profile);
  EXPECT_THAT(events_.requests, ElementsAre("permission " + shell::win::to_utf8(c.uri)));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PermissionTable,
    ::testing::Values(
        // The home site: WebView2's own prompt (state left alone), whose
        // answer the runtime's profile does not keep either.
        PermissionCase{L"https://velmor.test/", PermissionKind::kNotifications, PermissionState::kDefault, FALSE},
        PermissionCase{L"https://velmor.test/app", PermissionKind::kCamera, PermissionState::kDefault, FALSE},
        PermissionCase{L"https://velmor.test/", PermissionKind::kOtherSensors, PermissionState::kDeny, FALSE},
        PermissionCase{L"https://foreign.test/", PermissionKind::kNotifications, PermissionState::kDeny, FALSE},
        PermissionCase{L"https://foreign.test/", PermissionKind::kGeolocation, PermissionState::kDeny, FALSE},
        PermissionCase{L"https://foreign.test/", PermissionKind::kMicrophone, PermissionState::kDeny, FALSE},
        PermissionCase{L"http://velmor.test/", PermissionKind::kClipboardRead, PermissionState::kDeny, FALSE}));

}  // namespace
}  // namespace velmor::wine_test
