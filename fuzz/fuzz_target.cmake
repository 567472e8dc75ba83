include_guard(GLOBAL)

# How every fuzz target is built: each sub-folder of fuzz/ includes this file
# (also when it is built alone, through TRILLORA_ONLY) and calls
#
#   trillora_fuzz_target(NAME
#     FUZZER file          the source with LLVMFuzzerTestOneInput
#     SOURCES files...     the project sources it needs, compiled with it
#     FLAGS flags...       compile flags (include folders and the like)
#     LINK flags...        link flags (libraries)
#     DEPENDS files...     headers whose change rebuilds it
#     CORPUS folder        the kept corpus (only ever read)
#     [DICT file] [SECONDS n] [MAX_LEN n] [LABELS labels...]
#     [REPLAY main.cpp REPLAY_LIBS targets...])
#
# makes two tests:
#  - NAME_fuzz_corpus (with REPLAY): the kept corpus replayed through the
#    target built by the project's own compiler, so every build, and every
#    sanitizer build, checks those inputs;
#  - NAME_fuzz_run: a libFuzzer build (clang, address + undefined sanitizers)
#    and a short run bounded in time, which writes what it finds into the build
#    tree. It needs clang, and a sanitizer build of the project skips it: the
#    normal build's run already is one under both sanitizers.
# The libFuzzer build is compiled by clang directly, apart from the project's
# compiler and flags, one object per source so the compiles run side by side.

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(TRILLORA_FUZZ_CXX ${CMAKE_CXX_COMPILER})
else()
  find_program(TRILLORA_FUZZ_CXX NAMES clang++-14 clang++)
endif()
if(NOT TRILLORA_FUZZ_CXX)
  message(STATUS "fuzz: no clang++, only the corpus replays run")
elseif(TRILLORA_SANITIZE)
  message(STATUS "fuzz: a sanitizer build, only the corpus replays run")
endif()

function(trillora_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FUZZER;CORPUS;DICT;SECONDS;MAX_LEN;REPLAY"
                        "SOURCES;FLAGS;LINK;DEPENDS;LABELS;REPLAY_LIBS")
  if(NOT arg_SECONDS)
    set(arg_SECONDS 20)
  endif()
  set(labels fuzz ${arg_LABELS})

  if(arg_REPLAY)
    add_executable(${name}_fuzz_replay ${arg_REPLAY} ${arg_FUZZER})
    target_link_libraries(${name}_fuzz_replay PRIVATE ${arg_REPLAY_LIBS})
    add_test(NAME ${name}_fuzz_corpus COMMAND ${name}_fuzz_replay ${arg_CORPUS})
    set_tests_properties(${name}_fuzz_corpus PROPERTIES LABELS "${labels}")
  endif()

  if(NOT TRILLORA_FUZZ_CXX OR TRILLORA_SANITIZE)
    return()
  endif()
  set(flags -std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  set(objdir ${CMAKE_CURRENT_BINARY_DIR}/fuzz-objects)
  set(objects)
  set(n 0)
  foreach(source ${arg_FUZZER} ${arg_SOURCES})
    get_filename_component(stem ${source} NAME_WE)
    math(EXPR n "${n} + 1")
    set(object ${objdir}/${n}-${stem}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
      COMMAND ${TRILLORA_FUZZ_CXX} ${flags} -I${PROJECT_SOURCE_DIR} ${arg_FLAGS} -c ${source} -o ${object}
      DEPENDS ${source} ${arg_DEPENDS}
      COMMENT "clang (fuzz ${name}): ${stem}"
      COMMAND_EXPAND_LISTS
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/${name}_fuzzer)
  add_custom_command(
    OUTPUT ${fuzzer}
    COMMAND ${TRILLORA_FUZZ_CXX} -fsanitize=fuzzer,address,undefined ${objects} -o ${fuzzer} ${arg_LINK}
    DEPENDS ${objects}
    COMMENT "Linking the ${name} fuzz target"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(${name}_fuzzer_build ALL DEPENDS ${fuzzer})

  set(options -max_total_time=${arg_SECONDS} -timeout=30 -rss_limit_mb=2048)
  if(arg_DICT)
    list(APPEND options -dict=${arg_DICT})
  endif()
  if(arg_MAX_LEN)
    list(APPEND options -max_len=${arg_MAX_LEN})
  endif()
  set(found ${CMAKE_CURRENT_BINARY_DIR}/found)
  add_test(NAME ${name}_fuzz_run
           COMMAND sh -c "mkdir -p \"$1\" && shift && exec \"$@\"" fuzz ${found}
                   ${fuzzer} ${options} ${found} ${arg_CORPUS})
  math(EXPR timeout "${arg_SECONDS} + 100")
  set_tests_properties(${name}_fuzz_run PROPERTIES LABELS "${labels}" TIMEOUT ${timeout}
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endfunction()

