# Assembles the site: the page, the game's code, the packed art with its ink files and the dolls'
# posters, the music, the icons and a service worker whose cache name is a hash of all of them.
# Run by the `site` target:
#   cmake -DSOURCE=<platform/web/site> -DCONTENT=<packed content> -DSITE=<site folder> -P make_site.cmake
foreach(file index.html manifest.webmanifest)
  configure_file(${SOURCE}/${file} ${SITE}/${file} COPYONLY)
endforeach()
set(packages menu)
foreach(n RANGE 1 12)
  list(APPEND packages doll${n})
endforeach()
foreach(p ${packages})  # each package with its ink file (tools/ink)
  configure_file(${CONTENT}/${p}.svg ${SITE}/${p}.svg COPYONLY)
  configure_file(${CONTENT}/${p}.ink ${SITE}/${p}.ink COPYONLY)
endforeach()
foreach(n RANGE 1 12)  # each doll's poster (tools/poster)
  configure_file(${CONTENT}/doll${n}.poster.jpg ${SITE}/doll${n}.poster.jpg COPYONLY)
endforeach()
foreach(n RANGE 1 12)
  set(track ${CONTENT}/track${n}.ogg)
  if(NOT EXISTS ${track})
    set(track ${CONTENT}/music/track${n}.ogg)
  endif()
  configure_file(${track} ${SITE}/track${n}.ogg COPYONLY)
endforeach()

# The icons: the top of doll 10's card in the menu's art, drawn by librsvg.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(size 192 512)
  if(NOT EXISTS ${SITE}/icon-${size}.png OR ${CONTENT}/menu.svg IS_NEWER_THAN ${SITE}/icon-${size}.png)
    execute_process(
      COMMAND ${Python3_EXECUTABLE} ${SOURCE}/../icon.py ${CONTENT}/menu.svg ${size}
      OUTPUT_FILE ${SITE}/icon-${size}.svg COMMAND_ERROR_IS_FATAL ANY)
    execute_process(
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${SITE}/icon-${size}.png ${SITE}/icon-${size}.svg
      COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE ${SITE}/icon-${size}.svg)
  endif()
endforeach()

set(files index.html game.js dollhouse.js dollhouse.wasm manifest.webmanifest icon-192.png
          icon-512.png)
foreach(p ${packages})
  list(APPEND files ${p}.svg ${p}.ink)
endforeach()
foreach(n RANGE 1 12)
  list(APPEND files doll${n}.poster.jpg track${n}.ogg)
endforeach()
# A SHA-256 digest (hex) in the form a fetch's `integrity` takes: "sha256-" and it in base64.
function(integrity_of hex out)
  set(digits "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(APPEND hex "00")  # 32 bytes: ten groups of three, then two padded to three
  set(text "")
  foreach(at RANGE 0 60 6)
    string(SUBSTRING ${hex} ${at} 6 group)
    math(EXPR bits "0x${group}")
    foreach(shift 18 12 6 0)
      math(EXPR digit "(${bits} >> ${shift}) & 63")
      string(SUBSTRING ${digits} ${digit} 1 c)
      string(APPEND text ${c})
    endforeach()
  endforeach()
  string(SUBSTRING ${text} 0 43 text)
  set(${out} "sha256-${text}=" PARENT_SCOPE)
endfunction()

set(hashes "")
foreach(f ${files})
  set(at ${SITE}/${f})
  if(f STREQUAL game.js)  # the page names its build's cache: hashed before the name is put in
    set(at ${SOURCE}/game.js)
  endif()
  file(SHA256 ${at} h)
  string(APPEND hashes "${f} ${h}\n")
  set(hex_${f} ${h})
endforeach()
string(SHA256 all "${hashes}")
string(SUBSTRING ${all} 0 16 VERSION)
configure_file(${SOURCE}/game.js ${SITE}/game.js @ONLY)
file(SHA256 ${SITE}/game.js hex_game.js)  # the site's copy, its cache's name put in

# The service worker's list: each file with the digest of the site's own copy, so that its offline
# copy is made of this build's files or not at all (a file changed on the server meanwhile, or an
# older one from an HTTP cache, fails it). The site's root is its index.html.
integrity_of(${hex_index.html} root)
set(FILES "['./', '${root}']")
foreach(f ${files})
  integrity_of(${hex_${f}} digest)
  string(APPEND FILES ",\n  ['${f}', '${digest}']")
endforeach()
configure_file(${SOURCE}/sw.js.in ${SITE}/sw.js @ONLY)

# The text files also pre-compressed beside themselves (FILE.gz, and FILE.br where Debian's brotli
# is installed), for a server that answers Accept-Encoding with them (tools/web/serve.py, or a
# static host: docs/web.md). The service worker's digests are of the files as decoded.
find_program(GZIP gzip REQUIRED)
find_program(BROTLI brotli)
set(compressed sw.js)
foreach(f ${files})
  if(f MATCHES "\\.(html|js|wasm|webmanifest|svg|ink)$")
    list(APPEND compressed ${f})
  endif()
endforeach()
# Written through a temporary name, so an interrupted build never leaves a cut file to be served.
function(compress program at suffix)
  execute_process(COMMAND ${program} ${ARGN} -c ${at} OUTPUT_FILE ${at}${suffix}.part
                  COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${at}${suffix}.part ${at}${suffix})
endfunction()
foreach(f ${compressed})
  set(at ${SITE}/${f})
  if(NOT EXISTS ${at}.gz OR ${at} IS_NEWER_THAN ${at}.gz)
    compress(${GZIP} ${at} .gz -9 -n)
  endif()
  if(BROTLI AND (NOT EXISTS ${at}.br OR ${at} IS_NEWER_THAN ${at}.br))
    compress(${BROTLI} ${at} .br -q 11)
  endif()
endforeach()
