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
# A class of a .cpp that holds a type of its anonymous namespace is fine; in a
# unity batch the .cpp is an included file, where the compiler warns of it.
if(VANTOREL_UNITY_BUILD)
  list(APPEND VANTOREL_WARNINGS -Wno-subobject-linkage)
endif()
# Several kernel algorithms depend on the exact order of floating-point
# operations (hashes built on sin, tie rules), so contraction into FMA is off.
set(VANTOREL_KERNEL_FLAGS -ffp-contract=off)

# vantorel_module(<target> DIRS <dir>... [DEPS <lib>...] [TEST_DEPS <lib>...] [KERNEL]
#                 [TESTS_IN <program>])
# A folder below one of DIRS that an earlier module took as its own stays out
# of this one, so a folder of libraries can hold the files of the library on
# top of them. TESTS_IN: the tests join <program> (made by the first module
# that names it) in place of a program of their own, so that the libraries
# of one folder share one test program.
function(vantorel_module target)
  cmake_parse_arguments(ARG "KERNEL" "TESTS_IN" "DIRS;DEPS;TEST_DEPS" ${ARGN})
  get_property(taken GLOBAL PROPERTY VANTOREL_MODULE_DIRS)
  set(sources "")
  set(tests "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
    set(inner "")
    foreach(other IN LISTS taken)
      string(FIND "${other}/" "${dir}/" at)
      if(at EQUAL 0 AND NOT other STREQUAL dir)
        list(APPEND inner "${CMAKE_SOURCE_DIR}/${other}/")
      endif()
    endforeach()
    foreach(f IN LISTS found)
      set(elsewhere FALSE)
      foreach(prefix IN LISTS inner)
        string(FIND "${f}" "${prefix}" at)
        if(at EQUAL 0)
          set(elsewhere TRUE)
        endif()
      endforeach()
      if(elsewhere)
        continue()
      elseif(f MATCHES "_test\\.cpp$")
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

  set_property(GLOBAL APPEND PROPERTY VANTOREL_MODULE_DIRS ${ARG_DIRS})

  set(test_target ${target}_tests)
  if(ARG_TESTS_IN)
    set(test_target ${ARG_TESTS_IN})
  endif()
  if(tests AND BUILD_TESTING AND TARGET ${test_target})
    target_sources(${test_target} PRIVATE ${tests})
    target_link_libraries(${test_target} PRIVATE ${target} ${ARG_TEST_DEPS})
  elseif(tests AND BUILD_TESTING)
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

# vantorel_floors(<folder> FLOORS <floor>... BEFORE <target>...)
# A layered folder stacks its subfolders in floors, lowest first (the
# subfolders of one floor joined by commas), with the folder's own files on
# top; a file may include its own floor and the floors below. Linking alone
# would not stop an include that runs back up (a header-only piece needs no
# symbol), so before any of the BEFORE targets compiles, and after any file
# of the folder changes, the build reads the folder's includes and stops at
# any such one, naming its file and line.
function(vantorel_floors folder)
  cmake_parse_arguments(ARG "" "" "FLOORS;BEFORE" ${ARGN})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  string(MAKE_C_IDENTIFIER "${folder}" name)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/${folder}/*.hpp")
  set(checked "${CMAKE_BINARY_DIR}/floors/${name}.checked")
  add_custom_command(OUTPUT "${checked}"
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/cmake/floor_includes.py" "${CMAKE_SOURCE_DIR}"
            "${folder}" ${ARG_FLOORS}
    COMMAND "${CMAKE_COMMAND}" -E touch "${checked}"
    DEPENDS ${files} "${CMAKE_SOURCE_DIR}/cmake/floor_includes.py"
    COMMENT "Checking that no file of ${folder} includes a floor above its own"
    VERBATIM)
  add_custom_target(${name}_floors DEPENDS "${checked}")
  foreach(target IN LISTS ARG_BEFORE)
    add_dependencies(${target} ${name}_floors)
  endforeach()
endfunction()

# vantorel_unity_batches(): called once, after every target is declared.
# Sorts the C++ sources of each library and program below the source tree into
# unity batches (cmake/unity_batches.py keeps sources that would clash apart),
# so one compiler run reads the shared headers once for several files. Every
# source is a dependency of the configure step: an edit that adds a
# file-local name re-sorts the batches before the build.
function(vantorel_unity_batches)
  if(NOT VANTOREL_UNITY_BUILD)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(manifest "")
  set(all_sources "")
  set(dirs "${CMAKE_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    set(in_batches FALSE)
    foreach(folder IN LISTS VANTOREL_UNITY_FOLDERS)
      cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${dir}" NORMALIZE in_tree)
      cmake_path(RELATIVE_PATH dir BASE_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE relative)
      if(in_tree AND (relative STREQUAL folder OR relative MATCHES "^${folder}/"))
        set(in_batches TRUE)
      endif()
    endforeach()
    if(NOT in_batches)
      continue()
    endif()
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      set(entries "")
      foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
        string(APPEND entries "S\t${path}\n")
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${path}" NORMALIZE in_tree)
        if(in_tree)
          list(APPEND all_sources "${path}")
        endif()
      endforeach()
      if(entries)
        string(APPEND manifest "T\t${target}\n${entries}")
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
      endif()
    endforeach()
  endwhile()
  set(manifest_file "${CMAKE_BINARY_DIR}/unity/manifest.txt")
  set(groups_file "${CMAKE_BINARY_DIR}/unity/groups.cmake")
  file(WRITE "${manifest_file}" "${manifest}")
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/cmake/unity_batches.py" "${manifest_file}" "${groups_file}"
            "${CMAKE_BINARY_DIR}/unity/scan.json" ${VANTOREL_UNITY_BATCH_SIZE}
    RESULT_VARIABLE sorted)
  if(NOT sorted EQUAL 0)
    message(FATAL_ERROR "cmake/unity_batches.py failed; configure with -DVANTOREL_UNITY_BUILD=OFF to build without batches")
  endif()
  include("${groups_file}")
  list(REMOVE_DUPLICATES all_sources)
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${all_sources} "${CMAKE_SOURCE_DIR}/cmake/unity_batches.py")
endfunction()
