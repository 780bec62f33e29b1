# Helpers shared by every layer.
#
#   orvane_library(<target> [SHARED] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#   orvane_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT s])
#   orvane_bench(<name> SOURCES ... [DEPS ...])

set(ORVANE_SOURCE_ROOT ${CMAKE_SOURCE_DIR}/src)

set(ORVANE_WARNINGS -Wall -Wextra)
if(ORVANE_WERROR)
  list(APPEND ORVANE_WARNINGS -Werror)
endif()

# No precompiled headers: on two cores they saved 2% of a clean build, and they keep ccache from
# caching nearly every compilation.

function(orvane_library target)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SHARED)
    add_library(${target} SHARED ${ARG_SOURCES})
  else()
    add_library(${target} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${target} PUBLIC ${ORVANE_SOURCE_ROOT} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${target} PRIVATE ${ORVANE_WARNINGS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_link_libraries(${target} PUBLIC Qt6::Core ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

function(orvane_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${ORVANE_SOURCE_ROOT})
  target_compile_options(${name} PRIVATE ${ORVANE_WARNINGS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest test_main GTest::gmock)
  # Every test prints Qt's strings the same way in its failures.
  target_compile_options(${name} PRIVATE
    "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/support/qt_printers.h")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(ORVANE_SANITIZE)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")  # instrumented code runs slower
  endif()
  set(environment "ORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    "ORVANE_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures")
  if(ORVANE_SANITIZE)
    # The servers a test starts inherit these too.
    list(APPEND environment "UBSAN_OPTIONS=print_stacktrace=1"
      "ASAN_OPTIONS=detect_stack_use_after_return=1:strict_init_order=1"
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

function(orvane_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${ORVANE_SOURCE_ROOT} ${CMAKE_SOURCE_DIR}/bench)
  target_compile_options(${name} PRIVATE ${ORVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/VersionInfo.cmake)
