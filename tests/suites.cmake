# Every test suite's executable and helper library, wherever its CMakeLists.txt comes from (tests/
# or a TRILLORA_ONLY list), is tuned here after the fact, so a new suite gets
# the same without a line of its own:
#  - its own sources at -O1: a test's code runs once and checks, it does not
#    race; the code under test is in the libraries it links and keeps their
#    optimisation. A suite whose own sources measure speed sets the target
#    property TRILLORA_SUITE_OPTIMISED to keep the tree's optimisation.
#  - one precompiled header for the headers every suite parses (GoogleTest,
#    nlohmann/json, <filesystem> and the standard library), built once per tree.
#    The fuzz targets (their own compiler) and the benchmarks stay as they are.
option(TRILLORA_SUITE_PCH "The suites share one precompiled header" ON)
define_property(TARGET PROPERTY TRILLORA_SUITE_OPTIMISED
  BRIEF_DOCS "The suite's own sources measure speed: keep the tree's optimisation")

function(trillora_suite_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    trillora_suite_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(trillora_tune_suites root)
  trillora_suite_targets(${root} all)
  set(suites "")
  foreach(t ${all})
    get_target_property(type ${t} TYPE)
    get_target_property(source_dir ${t} SOURCE_DIR)
    if(NOT source_dir MATCHES "^${PROJECT_SOURCE_DIR}/tests/" OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$")
      continue()
    endif()
    # A library a suite builds from the code under test (content/'s, say) is not the suite's own.
    get_target_property(sources ${t} SOURCES)
    set(own TRUE)
    foreach(src ${sources})
      if(IS_ABSOLUTE ${src} AND NOT src MATCHES "^${PROJECT_SOURCE_DIR}/tests/")
        set(own FALSE)
      endif()
    endforeach()
    if(own)
      list(APPEND suites ${t})
    endif()
  endforeach()
  if(NOT suites)
    return()
  endif()
  if(TRILLORA_SUITE_PCH)
    add_library(trillora_suite_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/suite_pch.cpp)
    target_link_libraries(trillora_suite_pch PRIVATE GTest::gtest nlohmann_json::nlohmann_json)
    # SDL's flags define _REENTRANT for most suites; a header is only reused
    # where the macros agree, so every suite gets it (glibc ignores it).
    target_compile_definitions(trillora_suite_pch PRIVATE _REENTRANT)
    target_compile_options(trillora_suite_pch PRIVATE -O1)
    target_precompile_headers(trillora_suite_pch PRIVATE
      <gtest/gtest.h> <nlohmann/json.hpp> <filesystem> <functional> <map> <memory> <string> <vector>)
  endif()
  foreach(t ${suites})
    get_target_property(optimised ${t} TRILLORA_SUITE_OPTIMISED)
    if(NOT optimised)
      target_compile_options(${t} PRIVATE -O1)
      # The header is made with GoogleTest's flags: for the suites that use it.
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(TRILLORA_SUITE_PCH AND libs MATCHES "GTest::")
        target_compile_definitions(${t} PRIVATE _REENTRANT)
        target_precompile_headers(${t} REUSE_FROM trillora_suite_pch)
      endif()
    endif()
  endforeach()
endfunction()
