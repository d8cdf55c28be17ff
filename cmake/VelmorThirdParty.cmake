# Third-party libraries, all from Debian's packages.

# nlohmann-json is header-only; the cross build cannot put /usr/include on its
# path, so both builds use a copy of just that library's headers.
set(VELMOR_NLOHMANN_DIR "${CMAKE_BINARY_DIR}/third_party/nlohmann-include")
if(NOT EXISTS "${VELMOR_NLOHMANN_DIR}/nlohmann/json.hpp")
  if(NOT EXISTS /usr/include/nlohmann/json.hpp)
    message(FATAL_ERROR "nlohmann-json3-dev is missing: run scripts/install-deps.sh")
  endif()
  file(COPY /usr/include/nlohmann DESTINATION "${VELMOR_NLOHMANN_DIR}")
endif()
add_library(velmor_json INTERFACE)
target_include_directories(velmor_json SYSTEM INTERFACE "${VELMOR_NLOHMANN_DIR}")

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  find_package(ICU 72 REQUIRED COMPONENTS uc)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
endif()

# GoogleTest is built from Debian's sources so that the native, sanitized and
# cross builds all use a copy compiled with their own flags.
if(VELMOR_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "googletest sources are missing: run scripts/install-deps.sh")
  endif()
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/third_party/googletest" EXCLUDE_FROM_ALL)
endif()
