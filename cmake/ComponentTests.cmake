# One test executable per component `tests/` folder: every *.cpp in it, linked
# against the given libraries, each GoogleTest case registered with CTest.
# Sanitized builds run the same code several times slower (a Debug build under
# ThreadSanitizer renders the demo's 23 effects in minutes), so their tests get
# a wider limit; a plain build keeps the tight one that shows a hang quickly.
if(SANITIZE)
  set(COMPONENT_TEST_TIMEOUT 900)
else()
  set(COMPONENT_TEST_TIMEOUT 120)
endif()

# Every test executable carries the sanitizer suppressions for the uninstrumented system libraries.
add_library(test_sanitizer_suppressions OBJECT ${PROJECT_SOURCE_DIR}/platform/testing/SanitizerSuppressions.cpp)

function(add_component_tests name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} test_sanitizer_suppressions GTest::gtest GTest::gtest_main
                                        Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${COMPONENT_TEST_TIMEOUT} ENVIRONMENT "TEST_TMPDIR=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()
