# The fuzz build: libFuzzer targets with clang (Debian's clang-14 and libfuzzer-14-dev; scripts/deps.sh fuzz),
# in a build folder of their own:
#   cmake -S . -B build-fuzz -DFUZZ=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
#   cmake --build build-fuzz -j2
#   bash tonmorph/io/fuzz/run-fuzzer.sh build-fuzz        (or vistrel/engine/fuzz/run-fuzzer.sh)
# Everything is compiled with coverage for the fuzzer and with AddressSanitizer and UndefinedBehaviorSanitizer
# (undefined behaviour is a finding, not a warning), so a fuzzer that links a library sees inside it. The rest of
# the project is configured but left out of "all": a plain build of this folder builds the fuzzers and only what
# they link.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz build needs clang (-DCMAKE_CXX_COMPILER=clang++-14)")
endif()
if(SANITIZE)
  message(FATAL_ERROR "The fuzz build brings its own sanitizers; leave SANITIZE empty")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/cmake/FuzzIgnorelist.txt -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
# The project is kept warning-free with g++ (warnings are errors there); clang's extra warnings in what a
# fuzzer links are shown but do not stop the fuzz build.
add_compile_options(-Wno-error)
set(FUZZ_EXCLUDE_FROM_ALL EXCLUDE_FROM_ALL)

# add_fuzzer(<name> SOURCES <files...> [LIBRARIES <targets...>]): a libFuzzer program in bin/.
function(add_fuzzer name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZER "" "" "SOURCES;LIBRARIES")
  add_executable(${name} ${FUZZER_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${FUZZER_LIBRARIES})
endfunction()
