# velmor_add_subdirectories(a b c): adds each listed folder that has a
# CMakeLists.txt, so that pieces can land one at a time.
function(velmor_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
