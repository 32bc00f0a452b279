# Writes the game's swatch table from content/swatches.tsv, the file the packer paints the swatch
# faces from, so the two cannot disagree. Run at build time:
#   cmake -DIN=content/swatches.tsv -DOUT=.../swatches.inc -P cmake/swatches.cmake
# Each row of the output is one ColourOffsets initialiser, swatch 1 first. A file that is not
# exactly swatches 1 to 48 in order, each with three whole numbers, stops the build.
file(STRINGS "${IN}" lines)
set(out "// Made from content/swatches.tsv at build time (cmake/swatches.cmake): edit that file.\n")
set(expected 1)
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line MATCHES "^[ \t]*$")
    continue()
  endif()
  if(NOT line MATCHES "^([0-9]+)\t(-?[0-9]+)\t(-?[0-9]+)\t(-?[0-9]+)[ \t]*$")
    message(FATAL_ERROR "${IN}: cannot read the line '${line}': number, red, green, blue")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL expected)
    message(FATAL_ERROR "${IN}: swatch ${CMAKE_MATCH_1} where ${expected} was due")
  endif()
  string(APPEND out "{${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}, ${CMAKE_MATCH_4}},  // c_${expected}\n")
  math(EXPR expected "${expected} + 1")
endforeach()
if(NOT expected EQUAL 49)
  math(EXPR count "${expected} - 1")
  message(FATAL_ERROR "${IN}: ${count} swatches; the palette has 48")
endif()
# Written only when changed, so an edit to the comments of the .tsv rebuilds nothing.
file(CONFIGURE OUTPUT "${OUT}" CONTENT "${out}" @ONLY)
