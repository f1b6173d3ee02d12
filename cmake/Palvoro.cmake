# Shared build rules for every module: one static library per folder, tests
# beside it, labelled by module.

find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(tl-expected REQUIRED)

set(PALVORO_WARNINGS -Wall -Wextra)

# Debug information is most of what the compiler writes and the linker reads;
# CI builds without it (scripts/build turns it off when CI=true), a person's
# build keeps it for the debugger.
option(PALVORO_DEBUG_INFO "Compile with debug information" ON)
if(NOT PALVORO_DEBUG_INFO)
  # After the build type's own -g, so it wins; C (the speech engine) too.
  add_compile_options(-g0)
endif()

# g++ collects its own garbage each time its heap grows by a third; the larger
# translation units then spend a tenth of their time collecting. With memory to
# spare (scripts/build turns this on where each job has 3 GiB or more, as on
# CI's two cores) it collects only past a few gigabytes, for about a fifth more
# memory per job.
option(PALVORO_COMPILER_BIG_HEAP "Let g++ collect its garbage less often" OFF)
if(PALVORO_COMPILER_BIG_HEAP)
  add_compile_options("$<$<COMPILE_LANG_AND_ID:CXX,GNU>:--param=ggc-min-expand=1000>"
                      "$<$<COMPILE_LANG_AND_ID:CXX,GNU>:--param=ggc-min-heapsize=4194304>")
endif()

# Test programs are compiled without optimisation: their own code is
# assertions and small fixtures (the code under test is the module's library,
# optimised as always), and unoptimised they compile in well under half the
# time. PALVORO_OPTIMIZE_TESTS=ON compiles them like the libraries.
option(PALVORO_OPTIMIZE_TESTS "Optimise the test programs' own code" OFF)
set(PALVORO_TEST_OPT)
if(NOT PALVORO_OPTIMIZE_TESTS)
  set(PALVORO_TEST_OPT -O0)
endif()

# Fuzzing builds instrument everything for libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; each fuzz target adds -fsanitize=fuzzer at link.
option(PALVORO_FUZZ_SANITIZERS "Fuzz builds with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
if(PALVORO_FUZZ AND PALVORO_FUZZ_SANITIZERS)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(PALVORO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(PALVORO_WERROR OR "$ENV{CI}" STREQUAL "true")
  # A precompiled header that cannot be used is a slower build, not an error.
  list(APPEND PALVORO_WARNINGS -Werror -Wno-error=invalid-pch)
endif()

# One precompiled header for every target: the heavy library headers
# (nlohmann/json, fmt) are parsed once per build instead of once per file.
function(palvoro_pch_target)
  if(TARGET palvoro_pch)
    return()
  endif()
  # Written once: rewriting it on every configure would rebuild every target.
  if(NOT EXISTS ${CMAKE_BINARY_DIR}/palvoro_pch.cpp)
    file(WRITE ${CMAKE_BINARY_DIR}/palvoro_pch.cpp "// precompiled header carrier\n")
  endif()
  add_library(palvoro_pch OBJECT ${CMAKE_BINARY_DIR}/palvoro_pch.cpp)
  target_compile_options(palvoro_pch PRIVATE ${PALVORO_WARNINGS})
  target_link_libraries(palvoro_pch PUBLIC nlohmann_json::nlohmann_json fmt::fmt tl::expected)
  target_precompile_headers(palvoro_pch PRIVATE ${PROJECT_SOURCE_DIR}/base/src/pch.h)
endfunction()

function(palvoro_use_pch target)
  palvoro_pch_target()
  target_precompile_headers(${target} REUSE_FROM palvoro_pch)
endfunction()

# Test programs share a second precompiled header that adds GoogleTest: its
# headers cost a few seconds in every one of the several hundred test files.
function(palvoro_use_test_pch target)
  if(NOT TARGET palvoro_test_pch)
    if(NOT EXISTS ${CMAKE_BINARY_DIR}/palvoro_test_pch.cpp)
      file(WRITE ${CMAKE_BINARY_DIR}/palvoro_test_pch.cpp "// precompiled header carrier\n")
    endif()
    add_library(palvoro_test_pch OBJECT ${CMAKE_BINARY_DIR}/palvoro_test_pch.cpp)
    target_compile_options(palvoro_test_pch PRIVATE ${PALVORO_WARNINGS} ${PALVORO_TEST_OPT}
                           $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds>)
    target_include_directories(palvoro_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(palvoro_test_pch PUBLIC nlohmann_json::nlohmann_json fmt::fmt tl::expected GTest::gtest)
    target_precompile_headers(palvoro_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/base/testing/test_pch.h)
  endif()
  target_precompile_headers(${target} REUSE_FROM palvoro_test_pch)
endfunction()

# Unity builds: each module's library, tests and benchmarks are compiled in
# batches of files joined into one translation unit, so the headers every file
# includes are parsed and their inline code optimised once per batch instead
# of once per file. A file that cannot share a batch (a file-local name that
# another file also defines, a library header that must come first, macros it
# defines for itself) is listed in its module's CMakeLists.txt with
# palvoro_no_unity(path ...); it is then compiled on its own.
# PALVORO_UNITY=OFF compiles every file alone (to check a new file's includes).
option(PALVORO_UNITY "Compile each module's files in batches (unity build)" ON)
set(PALVORO_UNITY_BATCH 32 CACHE STRING "Files per unity batch")
function(palvoro_unity target)
  if(PALVORO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                          UNITY_BUILD_BATCH_SIZE ${PALVORO_UNITY_BATCH})
  endif()
endfunction()

# palvoro_no_unity(FILE ...): paths relative to the calling CMakeLists.txt.
function(palvoro_no_unity)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# palvoro_module(NAME SOURCES ... DEPS ... [PCH])
function(palvoro_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${PALVORO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  palvoro_use_pch(${name})
  palvoro_unity(${name})
endfunction()

# The time CTest gives one case of a program registered EACH_CASE_ALONE.
set(PALVORO_CASE_TIMEOUT 300)

# palvoro_tests(MODULE SOURCES ... DEPS ... [EACH_CASE_ALONE])
# One test binary per module, labelled with the module's name. Each test suite
# is registered with CTest and runs in one start of the program
# (cmake/PalvoroAddSuites.cmake says why). EACH_CASE_ALONE registers every
# case on its own instead, for programs whose cases change the process for
# the cases after them (an X server of their own, the toolkit's one
# connection).
function(palvoro_tests module)
  cmake_parse_arguments(T "EACH_CASE_ALONE" "" "SOURCES;DEPS" ${ARGN})
  set(target ${module}_tests)
  add_executable(${target} ${T_SOURCES})
  # g++ 12 reports out-of-bounds copies inside std::string that cannot
  # happen, when tests build strings from literals it has fully inlined.
  target_compile_options(${target} PRIVATE ${PALVORO_WARNINGS} ${PALVORO_TEST_OPT}
                         $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds>)
  target_link_libraries(${target} PRIVATE ${module} ${T_DEPS} base_testing base_test_main GTest::gtest)
  palvoro_use_test_pch(${target})
  palvoro_unity(${target})
  if(T_EACH_CASE_ALONE)
    # Each case's time limit is also given to the case itself, whose own
    # waits end before it (the program tests report then what they waited
    # for).
    gtest_discover_tests(${target} PROPERTIES LABELS ${module} TIMEOUT ${PALVORO_CASE_TIMEOUT}
                         ENVIRONMENT PALVORO_TEST_TIMEOUT=${PALVORO_CASE_TIMEOUT} DISCOVERY_TIMEOUT 60)
    return()
  endif()
  palvoro_register_after_build(${target} ${target}_suites -DTEST_LABEL=${module})
endfunction()

# palvoro_each_case(TARGET [SUITES suite... | OTHERS] LABELS label... [PROPERTIES prop value...])
# Registers every case of the named suites of a test program as a CTest test
# of its own, with these labels and properties, from the program's own list
# once it is built. OTHERS takes every suite that no earlier call on the
# target named, so a case written in a new suite is a case run. For programs
# whose cases are heavy enough (a desktop of their own, a take) that each
# needs its own time limit and locks.
function(palvoro_each_case target)
  cmake_parse_arguments(C "OTHERS" "" "SUITES;LABELS;PROPERTIES" ${ARGN})
  get_property(named TARGET ${target} PROPERTY PALVORO_NAMED_SUITES)
  if(C_OTHERS)
    set(filter "*")
    if(named)
      list(TRANSFORM named APPEND ".*")
      list(JOIN named ":" negative)
      set(filter "*-${negative}")
    endif()
  else()
    list(TRANSFORM C_SUITES APPEND ".*" OUTPUT_VARIABLE patterns)
    list(JOIN patterns ":" filter)
    set_property(TARGET ${target} APPEND PROPERTY PALVORO_NAMED_SUITES ${C_SUITES})
  endif()
  get_property(count TARGET ${target} PROPERTY PALVORO_CASE_GROUPS)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(TARGET ${target} PROPERTY PALVORO_CASE_GROUPS ${count})
  # The properties go to the listing script in a file: a label list would
  # not survive the command line.
  set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_cases_${count}_properties.cmake)
  set(props "LABELS [==[${C_LABELS}]==]")
  foreach(item IN LISTS C_PROPERTIES)
    string(APPEND props " [==[${item}]==]")
  endforeach()
  file(WRITE ${props_file} "set(case_properties [=====[${props}]=====])\n")
  palvoro_register_after_build(${target} ${target}_cases_${count}
    "-DTEST_EACH_CASE=ON;-DTEST_FILTER=${filter};-DTEST_PROPERTIES_FILE=${props_file}")
endfunction()

# Lists a test program's cases after each link (cmake/PalvoroAddSuites.cmake)
# into NAME.cmake beside it, which CTest reads.
function(palvoro_register_after_build target name defines)
  set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}> ${defines}
            -D TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR} -D CTEST_FILE=${tests_file}
            -P ${PROJECT_SOURCE_DIR}/cmake/PalvoroAddSuites.cmake
    BYPRODUCTS ${tests_file}
    VERBATIM)
  # CTest reads the list once the program is built; before that it reports
  # the program as not built.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS [==[${tests_file}]==])\n"
    "  include([==[${tests_file}]==])\n"
    "else()\n"
    "  add_test([=[${target}_NOT_BUILT]=] [=[${target}_NOT_BUILT]=])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# palvoro_bench(MODULE NAME SOURCES ...)
function(palvoro_bench module name)
  if(NOT PALVORO_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${PALVORO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${module} benchmark::benchmark benchmark::benchmark_main)
  palvoro_use_pch(${name})
  palvoro_unity(${name})
endfunction()
