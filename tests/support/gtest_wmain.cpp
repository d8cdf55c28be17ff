// The test programs' entry point in the cross build: -municode makes the C
// runtime call wmain, which GoogleTest's own main (a narrow main) is not.
#include <gmock/gmock.h>

int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
