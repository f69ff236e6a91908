cmake_minimum_required(VERSION 3.25)
# Writes the page's own files into SITE and readies the site for delivery:
#  - the program, its script and its data copied under names that carry a digest of their
#    contents (emblem.0123456789abcdef.wasm): a server may let browsers keep them for a year;
#  - page.js (named by its digest too) with those names and sizes, index.html loading it, the
#    manifest, and the service worker with the list of files it keeps;
#  - beside every text and program file, NAME.br (BROTLI, when given) and NAME.gz, for servers
#    that send a pre-compressed copy (emblem-server --web); any other server sends the files.
#   cmake -DPAGE=... -DSITE=... [-DBROTLI=/usr/bin/brotli] [-DGZIP=/usr/bin/gzip] -P MakeSite.cmake

# NAME.EXT copied as NAME.DIGEST.EXT; the older copies of the same file are removed.
function(hashed_copy file out_name)
  file(SHA256 "${SITE}/${file}" digest)
  string(SUBSTRING "${digest}" 0 16 digest)
  string(REGEX REPLACE "^(.*)\\.([^.]+)$" "\\1" stem "${file}")
  string(REGEX REPLACE "^(.*)\\.([^.]+)$" "\\2" extension "${file}")
  set(name "${stem}.${digest}.${extension}")
  file(GLOB older "${SITE}/${stem}.*.${extension}" "${SITE}/${stem}.*.${extension}.br" "${SITE}/${stem}.*.${extension}.gz")
  foreach(old IN LISTS older)
    get_filename_component(old_name "${old}" NAME)
    if(NOT old_name MATCHES "^${stem}\\.${digest}\\.")
      file(REMOVE "${old}")
    endif()
  endforeach()
  if(NOT EXISTS "${SITE}/${name}")
    file(COPY_FILE "${SITE}/${file}" "${SITE}/${name}")
  endif()
  set(${out_name} "${name}" PARENT_SCOPE)
endfunction()

set(names "")
set(total 0)
foreach(file emblem.js emblem.wasm emblem.data)
  hashed_copy(${file} name)
  # The bar follows the program and its data (the script comes beside them, untracked).
  if(NOT file STREQUAL "emblem.js")
    file(SIZE "${SITE}/${name}" size)
    math(EXPR total "${total} + ${size}")
  endif()
  list(APPEND names "\"${file}\": \"${name}\"")
  list(APPEND program "${name}")
endforeach()
list(JOIN names ", " names)
set(EMBLEM_PAGE_FILES "{ names: { ${names} }, total: ${total} }")
configure_file("${PAGE}/page.js" "${SITE}/page.js" @ONLY)
hashed_copy(page.js EMBLEM_PAGE_SCRIPT)
file(REMOVE "${SITE}/page.js")
string(JSON wasm_name GET "{ ${names} }" emblem.wasm)
string(JSON data_name GET "{ ${names} }" emblem.data)
string(JSON script_name GET "{ ${names} }" emblem.js)
set(EMBLEM_PRELOADS "<link rel=\"preload\" href=\"${wasm_name}\" as=\"fetch\" crossorigin>
<link rel=\"preload\" href=\"${data_name}\" as=\"fetch\" crossorigin>
<link rel=\"preload\" href=\"${script_name}\" as=\"script\">")
configure_file("${PAGE}/index.html" "${SITE}/index.html" @ONLY)
configure_file("${PAGE}/manifest.webmanifest" "${SITE}/manifest.webmanifest" COPYONLY)
configure_file("${PAGE}/reader.js" "${SITE}/reader.js" COPYONLY)
# The site's online settings, none by default (tools/play-web.sh writes the board's codes).
if(NOT EXISTS "${SITE}/online.json")
  file(WRITE "${SITE}/online.json" "{}\n")
endif()

# The service worker keeps these; its version is a digest of all of them.
set(shell index.html ${EMBLEM_PAGE_SCRIPT} reader.js manifest.webmanifest ${program} sounds/music.ogg
    icons/icon-180.png icons/icon-192.png icons/icon-512.png icons/icon-maskable-512.png)
set(digests "")
foreach(file IN LISTS shell)
  file(SHA256 "${SITE}/${file}" digest)
  string(APPEND digests "${digest}")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 EMBLEM_SITE_VERSION)
set(listed ${shell})
list(TRANSFORM listed PREPEND "'./")
list(TRANSFORM listed APPEND "'")
list(JOIN listed ",\n  " EMBLEM_SITE_SHELL)
configure_file("${PAGE}/sw.js.in" "${SITE}/sw.js" @ONLY)

# The pre-compressed copies, made again only when their file changed.
set(compressible index.html ${EMBLEM_PAGE_SCRIPT} manifest.webmanifest sw.js ${program})
foreach(file IN LISTS compressible)
  set(source "${SITE}/${file}")
  if(BROTLI AND (NOT EXISTS "${source}.br" OR "${source}" IS_NEWER_THAN "${source}.br"))
    execute_process(COMMAND "${BROTLI}" --quality=11 --force --no-copy-stat --output=${source}.br.partial "${source}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "brotli could not compress ${source}")
    endif()
    file(RENAME "${source}.br.partial" "${source}.br")
    file(CHMOD "${source}.br" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  if(GZIP AND (NOT EXISTS "${source}.gz" OR "${source}" IS_NEWER_THAN "${source}.gz"))
    execute_process(COMMAND "${GZIP}" -9 -n -c "${source}" OUTPUT_FILE "${source}.gz.partial" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip could not compress ${source}")
    endif()
    file(RENAME "${source}.gz.partial" "${source}.gz")
  endif()
endforeach()
