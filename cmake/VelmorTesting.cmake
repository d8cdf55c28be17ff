# velmor_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# One CTest entry per test program; GoogleTest reports each failing case.
# In the cross build the program runs under Wine through the emulator.
function(velmor_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock velmor_warnings)
  if(WIN32)
    # -municode makes the C runtime call wmain, which GoogleTest's own main
    # is not; console programs, so that Wine shows their output.
    target_sources(${T_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/gtest_wmain.cpp")
    target_link_options(${T_NAME} PRIVATE -mconsole)
  else()
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no
           WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(WIN32)
    list(APPEND T_LABELS wine)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
  if(WIN32)
    # Every Wine program of the build shares one prefix and so one Wine
    # server: two at once on two private X displays can leave one's windows
    # on the other's display (BadWindow). One at a time, like the tests that
    # show windows.
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK wine_desktop)
  endif()
endfunction()
