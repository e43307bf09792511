# -Wshadow=local is gcc's; the address-checked tree is built with clang.
set(DZ_WARNINGS -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wno-missing-field-initializers)

# One object library per source folder; the shared library `framework` bundles them all.
# LINK names what the folder's code uses (other folders, third-party targets). RECURSE takes the
# sources of the folder's sub-folders too (the host engine keeps its layers in sub-folders). EXCLUDE
# names sources (full paths) that another library builds.
function(dz_folder_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "LINK;PRIVATE_LINK;EXCLUDE" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(ARG_EXCLUDE)
    list(REMOVE_ITEM _sources ${ARG_EXCLUDE})
  endif()
  if(NOT _sources)
    # A folder that holds headers only so far.
    add_library(dz_${name} INTERFACE)
    target_include_directories(dz_${name} INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)
    target_link_libraries(dz_${name} INTERFACE ${ARG_LINK})
    return()
  endif()
  add_library(dz_${name} OBJECT ${_sources})
  target_include_directories(dz_${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)
  target_compile_options(dz_${name} PRIVATE ${DZ_WARNINGS})
  target_link_libraries(dz_${name} PUBLIC ${ARG_LINK} PRIVATE dz_flavour ${ARG_PRIVATE_LINK})
endfunction()

# A GoogleTest suite from every .cpp of a tests/ folder (or the SOURCES given). Suites follow the
# framework's flavour unless NO_FLAVOUR is given; such a suite names its flavour in DEFINITIONS.
# THREADED marks a suite whose code under test runs on several threads: its tests carry the label
# "threaded" and the target dz_threaded_suites builds it, so the thread-checking build runs just these.
function(dz_test_suite name)
  cmake_parse_arguments(ARG "NO_FLAVOUR;THREADED" "" "LIBS;DEFINITIONS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(_sources ${ARG_SOURCES})
  else()
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources} ${PROJECT_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
  target_compile_options(${name} PRIVATE ${DZ_WARNINGS})
  target_compile_definitions(${name} PRIVATE DZ_FIXTURES_DIR="${DZ_FIXTURES_DIR}"
    DZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}" DZ_BINARY_DIR="${PROJECT_BINARY_DIR}" ${ARG_DEFINITIONS})
  target_link_libraries(${name} PRIVATE dz_testsupport GTest::gtest_main GTest::gmock ${ARG_LIBS})
  if(NOT ARG_NO_FLAVOUR)
    target_link_libraries(${name} PRIVATE dz_flavour)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${name}")
  if(ARG_THREADED)
    # The discovery writes each property out as one flat value, so the second label comes from a script
    # that ctest runs after it, over the list of the suite's tests that the discovery leaves behind.
    set(_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_threaded.cmake)
    file(WRITE ${_script} "if(${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${name};threaded\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_script})
    if(NOT TARGET dz_threaded_suites)
      add_custom_target(dz_threaded_suites)
    endif()
    add_dependencies(dz_threaded_suites ${name})
  endif()
endfunction()
