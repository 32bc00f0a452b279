# One broken-content play-through, run with `cmake -P`: assembles a content folder from the built
# one (hard links, so it is cheap), breaks one file in it, runs a script of dollhouse-script over
# it and checks what the driver said on stderr.
#
# Inputs:
#   DRIVER    dollhouse-script
#   CONTENT   the built content folder (menu, doll packages, tracks)
#   WORK      this case's own folder, made afresh
#   SCRIPT    the play-through
#   FILE      the content file to break: doll3.svg, track3.ogg, ...
#   HOW       missing | empty | truncated | garbage | fixture:NAME | append:NAME | replace
#   OLD, NEW  for replace: every OLD in the file becomes NEW
#   STDERR    a piece of text the driver's stderr must hold (the reason the package was refused)
#   FIXTURES  the folder with the NAME files; "@OUTSIDE@" in them becomes the path of a file
#             outside the content folder, a named pipe: opening it to read would block for ever,
#             so any attempt to follow a reference to it hangs the test instead of passing.
#             "@REPEAT N@text@END@" becomes N copies of text (innermost first), so a fixture can
#             stand for megabytes; "@CHAIN N@text@END@" becomes N copies in which "{i}" is 1 to N
#             and "{j}" the number before, for elements that each name the one before.
#   CHECKER   dollhouse-check, if built: it must refuse a broken doll3.svg with the same reason
#             (and pass a shown one)
#   CAP       a command prefix that caps the programs' memory (prlimit), empty under sanitizers,
#             whose shadow memory no cap fits
#   SECONDS   how long each program may run

foreach(input DRIVER CONTENT WORK SCRIPT FILE HOW)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "break_content: ${input} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/content" "${WORK}/out" "${WORK}/outside")
set(outside "${WORK}/outside/secret.svg")
execute_process(COMMAND mkfifo "${outside}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "break_content: cannot make the named pipe ${outside}")
endif()

file(GLOB originals "${CONTENT}/*.svg" "${CONTENT}/*.ogg")
foreach(original IN LISTS originals)
  get_filename_component(name "${original}" NAME)
  file(CREATE_LINK "${original}" "${WORK}/content/${name}" COPY_ON_ERROR)
endforeach()

# The file to break is unlinked before it is written, so the built content is never touched.
set(target "${WORK}/content/${FILE}")
set(bytes "")
if(EXISTS "${target}")
  file(READ "${target}" bytes)
  file(REMOVE "${target}")
endif()

function(fixture name out)
  file(READ "${FIXTURES}/${name}" text)
  string(REPLACE "@OUTSIDE@" "${outside}" text "${text}")
  while(text MATCHES "@REPEAT ([0-9]+)@([^@]*)@END@")
    string(REPEAT "${CMAKE_MATCH_2}" ${CMAKE_MATCH_1} copies)
    string(REPLACE "${CMAKE_MATCH_0}" "${copies}" text "${text}")
  endwhile()
  while(text MATCHES "@CHAIN ([0-9]+)@([^@]*)@END@")
    set(whole "${CMAKE_MATCH_0}")
    set(link "${CMAKE_MATCH_2}")
    set(links "")
    foreach(i RANGE 1 ${CMAKE_MATCH_1})
      math(EXPR j "${i} - 1")
      string(REPLACE "{i}" "${i}" one "${link}")
      string(REPLACE "{j}" "${j}" one "${one}")
      string(APPEND links "${one}")
    endforeach()
    string(REPLACE "${whole}" "${links}" text "${text}")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(HOW STREQUAL "missing")
  # Nothing to write.
elseif(HOW STREQUAL "empty")
  file(TOUCH "${target}")
elseif(HOW STREQUAL "truncated")
  string(LENGTH "${bytes}" length)
  math(EXPR half "${length} / 2")
  string(SUBSTRING "${bytes}" 0 ${half} bytes)
  file(WRITE "${target}" "${bytes}")
elseif(HOW STREQUAL "garbage")
  file(WRITE "${target}" "Just words, not what the name says.\n")
elseif(HOW MATCHES "^fixture:(.+)$")
  fixture("${CMAKE_MATCH_1}" text)
  file(WRITE "${target}" "${text}")
elseif(HOW MATCHES "^append:(.+)$")
  # The fixture's elements go at the end of the document, just before its closing tag.
  fixture("${CMAKE_MATCH_1}" text)
  string(FIND "${bytes}" "</svg>" end REVERSE)
  if(end LESS 0)
    message(FATAL_ERROR "break_content: ${FILE} has no </svg> to append before")
  endif()
  string(SUBSTRING "${bytes}" 0 ${end} head)
  file(WRITE "${target}" "${head}${text}</svg>\n")
elseif(HOW STREQUAL "replace")
  string(FIND "${bytes}" "${OLD}" found)
  if(found LESS 0)
    message(FATAL_ERROR "break_content: ${FILE} has no '${OLD}' to replace")
  endif()
  string(REPLACE "${OLD}" "${NEW}" bytes "${bytes}")
  file(WRITE "${target}" "${bytes}")
else()
  message(FATAL_ERROR "break_content: unknown HOW '${HOW}'")
endif()

if(NOT DEFINED SECONDS)
  set(SECONDS 100)
endif()
separate_arguments(cap UNIX_COMMAND "${CAP}")
execute_process(
  COMMAND ${cap} "${DRIVER}" --content "${WORK}/content" --out "${WORK}/out" "${SCRIPT}"
  WORKING_DIRECTORY "${WORK}/out"
  TIMEOUT ${SECONDS}
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
message("${errors}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dollhouse-script exited with ${status}")
endif()
if(DEFINED STDERR AND NOT errors MATCHES "${STDERR}")
  message(FATAL_ERROR "the driver's errors do not say '${STDERR}'")
endif()

# The checker, on the same doll3.svg: a refused package is refused for the same reason.
if(DEFINED CHECKER AND EXISTS "${CHECKER}" AND FILE STREQUAL "doll3.svg" AND EXISTS "${target}")
  execute_process(
    COMMAND ${cap} "${CHECKER}" "${target}"
    TIMEOUT ${SECONDS}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE said
    ERROR_VARIABLE said)
  message("checker: ${said}")
  if(SCRIPT MATCHES "shown_package")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dollhouse-check refused a package that is shown (${status})")
    endif()
  elseif(NOT status EQUAL 1 OR NOT said MATCHES "${STDERR}")
    message(FATAL_ERROR "dollhouse-check did not refuse with '${STDERR}' (exit ${status})")
  endif()
endif()
