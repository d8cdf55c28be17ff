# Warnings are errors for everything we write; third-party code is built
# without these flags.
add_library(velmor_warnings INTERFACE)
target_compile_options(velmor_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Werror -Wshadow -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference
  -Wimplicit-fallthrough -Wformat=2)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND WIN32)
  # GCC 12 reports a false -Warray-bounds on NtCurrentTeb() in the mingw headers.
  target_compile_options(velmor_warnings INTERFACE -Wno-array-bounds)
endif()

if(VELMOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # Unicode entry points, GUI subsystem, and a single self-contained exe.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  add_compile_options(-municode -ffunction-sections -fdata-sections)
  add_link_options(-municode -static -Wl,--gc-sections -Wl,--no-insert-timestamp)
  # The release exe is linked with link-time optimisation (see
  # velmor_app_executable); objects carry both forms, so that every other
  # program of the build links as usual.
  add_compile_options($<$<CONFIG:MinSizeRel>:-flto> $<$<CONFIG:MinSizeRel>:-ffat-lto-objects>)
  add_link_options($<$<CONFIG:MinSizeRel>:-fno-lto>)
endif()
