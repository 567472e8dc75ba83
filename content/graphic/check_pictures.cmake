# Run by CTest: cmake -DNAMES_FILE=... -DASSETS_DIR=... -DIDENTIFY=... -P check_pictures.cmake
# For every picture name: the 1x, @2x and @4x files exist, are what their
# extension says (a ".jpg" is a real JPEG), @2x and @4x are exactly twice and
# four times the 1x size, and the 1x picture is not blank (a source that
# rsvg-convert could not draw comes out empty or of one flat colour).

file(STRINGS ${NAMES_FILE} names REGEX "^[a-z]")
set(failures "")

foreach(name ${names})
  string(REGEX MATCH "^(.*)\\.(png|jpg)$" _ ${name})
  set(stem ${CMAKE_MATCH_1})
  set(extension ${CMAKE_MATCH_2})
  if(extension STREQUAL "jpg")
    set(expected_format JPEG)
  else()
    set(expected_format PNG)
  endif()

  set(base_width "")
  foreach(suffix "" "@2x" "@4x")
    set(file ${ASSETS_DIR}/${stem}${suffix}.${extension})
    if(NOT EXISTS ${file})
      string(APPEND failures "  missing: ${stem}${suffix}.${extension}\n")
      continue()
    endif()
    execute_process(
      COMMAND ${IDENTIFY} -format "%m %w %h" ${file}
      OUTPUT_VARIABLE info RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
      string(APPEND failures "  unreadable: ${stem}${suffix}.${extension}: ${error}\n")
      continue()
    endif()
    separate_arguments(info)
    list(GET info 0 format)
    list(GET info 1 width)
    list(GET info 2 height)
    if(NOT format STREQUAL expected_format)
      string(APPEND failures "  ${stem}${suffix}.${extension} is ${format}, not ${expected_format}\n")
    endif()
    if(suffix STREQUAL "")
      set(base_width ${width})
      set(base_height ${height})
      # A drawn picture varies; an empty or one-colour one has no spread at all.
      execute_process(
        COMMAND ${IDENTIFY} -format "%[fx:standard_deviation]" ${file}
        OUTPUT_VARIABLE spread)
      if(spread STREQUAL "" OR spread LESS_EQUAL 0.002)
        string(APPEND failures "  ${name} is blank (spread ${spread})\n")
      endif()
    elseif(NOT base_width STREQUAL "")
      if(suffix STREQUAL "@2x")
        set(factor 2)
      else()
        set(factor 4)
      endif()
      math(EXPR want_width "${base_width} * ${factor}")
      math(EXPR want_height "${base_height} * ${factor}")
      if(NOT width EQUAL want_width OR NOT height EQUAL want_height)
        string(APPEND failures
          "  ${stem}${suffix}.${extension} is ${width}x${height}, want ${want_width}x${want_height}\n")
      endif()
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Pictures in ${ASSETS_DIR} are wrong:\n${failures}")
endif()
list(LENGTH names count)
message(STATUS "${count} pictures checked at 1x, @2x and @4x")
