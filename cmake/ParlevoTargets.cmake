# Warnings for our own targets.
function(parlevo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion
    -Wno-missing-field-initializers)
endfunction()

# One test executable per source folder: parlevo_test(NAME SOURCES...).
function(parlevo_test name)
  if(NOT ARGN)
    return()
  endif()
  add_executable(${name}_tests ${ARGN})
  target_link_libraries(${name}_tests PRIVATE parlevo parlevo_testsupport GTest::gtest GTest::gtest_main)
  parlevo_warnings(${name}_tests)
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "PARLEVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
