# Shared build rules for every module: one static library per folder, tests
# beside it, labelled by module.

find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(tl-expected REQUIRED)

set(PALVORO_WARNINGS -Wall -Wextra)
if(PALVORO_WERROR OR "$ENV{CI}" STREQUAL "true")
  list(APPEND PALVORO_WARNINGS -Werror)
endif()

# palvoro_module(NAME SOURCES ... DEPS ... [PCH])
function(palvoro_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${PALVORO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
endfunction()

# palvoro_tests(MODULE SOURCES ... DEPS ...)
# One test binary per module; each test case is registered with CTest and
# labelled with the module's name.
function(palvoro_tests module)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  set(target ${module}_tests)
  add_executable(${target} ${T_SOURCES})
  target_compile_options(${target} PRIVATE ${PALVORO_WARNINGS})
  target_link_libraries(${target} PRIVATE ${module} ${T_DEPS} GTest::gtest GTest::gtest_main)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
  gtest_discover_tests(${target} PROPERTIES LABELS ${module} DISCOVERY_TIMEOUT 60)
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
endfunction()
