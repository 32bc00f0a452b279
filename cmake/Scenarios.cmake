# Scenario tests: each *.script file is a play-through that dollhouse-script runs against the
# packed content; the test passes when the script exits 0.
#
# Included, this file defines dollhouse_add_scenarios(). Run with `cmake -P`, it runs one
# scenario in a fresh out folder (so every run starts without earlier saves and renders).
#
# A scenario may ask for driver options in a comment line of its own, for example
#   # dollhouse-script: --android --seed 7
# Only --android and --seed N are taken from there; the content and out folders belong to the test.

if(CMAKE_SCRIPT_MODE_FILE)
  # Inputs: DRIVER, CONTENT, OUT, SCRIPT.
  file(REMOVE_RECURSE "${OUT}")
  file(MAKE_DIRECTORY "${OUT}")
  set(options)
  file(STRINGS "${SCRIPT}" option_lines REGEX "^# dollhouse-script:")
  foreach(line IN LISTS option_lines)
    string(REGEX REPLACE "^# dollhouse-script:" "" line "${line}")
    separate_arguments(words UNIX_COMMAND "${line}")
    set(want_seed OFF)
    foreach(word IN LISTS words)
      if(want_seed)
        list(APPEND options --seed "${word}")
        set(want_seed OFF)
      elseif(word STREQUAL "--android")
        list(APPEND options --android)
      elseif(word STREQUAL "--seed")
        set(want_seed ON)
      else()
        message(FATAL_ERROR "${SCRIPT}: the options line takes only --android and --seed N, "
                            "not '${word}'")
      endif()
    endforeach()
    if(want_seed)
      message(FATAL_ERROR "${SCRIPT}: --seed needs a number")
    endif()
  endforeach()
  execute_process(
    COMMAND "${DRIVER}" --content "${CONTENT}" --out "${OUT}" ${options} "${SCRIPT}"
    WORKING_DIRECTORY "${OUT}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dollhouse-script exited with ${status}")
  endif()
  return()
endif()

# Registers every *.script under `dir` (searched again at each build) as the test
# scenario.<subdir>.<name>, with dots for the slashes of deeper folders.
function(dollhouse_add_scenarios dir)
  file(GLOB_RECURSE scripts CONFIGURE_DEPENDS "${dir}/*.script")
  foreach(script IN LISTS scripts)
    file(RELATIVE_PATH relative "${dir}" "${script}")
    get_filename_component(folder "${relative}" DIRECTORY)
    get_filename_component(name "${relative}" NAME_WE)
    string(REPLACE "/" "." folder "${folder}")
    if(folder STREQUAL "")
      set(test scenario.${name})
    else()
      set(test scenario.${folder}.${name})
    endif()
    add_test(NAME ${test}
      COMMAND ${CMAKE_COMMAND}
        -DDRIVER=$<TARGET_FILE:dollhouse-script>
        -DCONTENT=${CMAKE_BINARY_DIR}/content
        -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/${test}
        -DSCRIPT=${script}
        -P ${PROJECT_SOURCE_DIR}/cmake/Scenarios.cmake)
  endforeach()
endfunction()
