# Shared build rules. Every module folder is one library; its sources are
# globbed so that adding a file needs no build-script edit. Files ending in
# _test.cpp go into the module's test program instead of the library.

# The project's own code builds without a warning: one that appears fails the
# build. Third-party headers come in as system includes and are not judged.
option(VANTOREL_WERROR "Treat warnings in the project's own code as errors" ON)
set(VANTOREL_WARNINGS -Wall -Wextra -Wpedantic)
if(VANTOREL_WERROR)
  list(APPEND VANTOREL_WARNINGS -Werror)
endif()
# Several kernel algorithms depend on the exact order of floating-point
# operations (hashes built on sin, tie rules), so contraction into FMA is off.
set(VANTOREL_KERNEL_FLAGS -ffp-contract=off)

# vantorel_module(<target> DIRS <dir>... [DEPS <lib>...] [TEST_DEPS <lib>...] [KERNEL])
function(vantorel_module target)
  cmake_parse_arguments(ARG "KERNEL" "" "DIRS;DEPS;TEST_DEPS" ${ARGN})
  set(sources "")
  set(tests "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
    foreach(f IN LISTS found)
      if(f MATCHES "_test\\.cpp$")
        list(APPEND tests "${f}")
      elseif(NOT f MATCHES "/testdata/")
        list(APPEND sources "${f}")
      endif()
    endforeach()
  endforeach()

  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${target} ${scope} ${ARG_DEPS})
  if(sources)
    target_compile_options(${target} PRIVATE ${VANTOREL_WARNINGS})
    if(ARG_KERNEL)
      target_compile_options(${target} PRIVATE ${VANTOREL_KERNEL_FLAGS})
    endif()
  endif()

  if(tests AND BUILD_TESTING)
    set(test_target ${target}_tests)
    add_executable(${test_target} ${tests})
    target_link_libraries(${test_target} PRIVATE ${target} ${ARG_TEST_DEPS}
                          GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_options(${test_target} PRIVATE ${VANTOREL_WARNINGS})
    if(ARG_KERNEL)
      target_compile_options(${test_target} PRIVATE ${VANTOREL_KERNEL_FLAGS})
    endif()
    target_compile_definitions(${test_target} PRIVATE
      VANTOREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    include(GoogleTest)
    gtest_discover_tests(${test_target}
      WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
      DISCOVERY_TIMEOUT 60
      # The heaviest modelling tests take about 200 s under the sanitizers
      # on a loaded machine; the limit is there to stop a hung test.
      PROPERTIES TIMEOUT 600)
  endif()
endfunction()
