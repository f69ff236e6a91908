# The boundary of game code (game/, selection/, menus/, online/, ads/): it sees the engine's
# public headers and its own folders, nothing else.
#
# - Its include path is a folder of links to the five game folders only, so "scene/..." or
#   "app/..." cannot be found from game code.
# - Headers of the libraries behind the engine (SDL, SQLite, pugixml, curl, the JSON library)
#   live in the system's include folder, which no include path can hide. A folder of stand-in
#   headers with those names comes first on game code's path; each stops the build with a line
#   that says what to use instead.
#
# - Inside game code, the rules (game/ and selection/) see only their own two folders: what a
#   find asks of the menus, the services and the ads goes through events that game/ owns, so
#   "menus/..." or "online/..." cannot be found from the rules.
#
# emblem_game_code_include_dirs: the include folders that game code compiles with, in order.
# emblem_rules_include_dirs: the same for the rules.

set(EMBLEM_GAME_INCLUDE_DIR "${CMAKE_BINARY_DIR}/game-code/include")
set(EMBLEM_FORBIDDEN_INCLUDE_DIR "${CMAKE_BINARY_DIR}/game-code/forbidden")
file(MAKE_DIRECTORY "${EMBLEM_GAME_INCLUDE_DIR}" "${EMBLEM_FORBIDDEN_INCLUDE_DIR}")
foreach(folder game selection menus online ads)
  if(NOT EXISTS "${EMBLEM_GAME_INCLUDE_DIR}/${folder}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${EMBLEM_GAME_INCLUDE_DIR}/${folder}" SYMBOLIC)
  endif()
endforeach()
set(EMBLEM_RULES_INCLUDE_DIR "${CMAKE_BINARY_DIR}/game-code/rules")
file(MAKE_DIRECTORY "${EMBLEM_RULES_INCLUDE_DIR}")
foreach(folder game selection)
  if(NOT EXISTS "${EMBLEM_RULES_INCLUDE_DIR}/${folder}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${EMBLEM_RULES_INCLUDE_DIR}/${folder}" SYMBOLIC)
  endif()
endforeach()

# emblem_forbid(HEADER... USE TEXT): stand-ins for HEADER that stop the build.
function(emblem_forbid)
  cmake_parse_arguments(FORBID "" "USE" "" ${ARGN})
  foreach(header ${FORBID_UNPARSED_ARGUMENTS})
    set(file "${EMBLEM_FORBIDDEN_INCLUDE_DIR}/${header}")
    set(text "#error \"game code must not include <${header}>: ${FORBID_USE}\"\n")
    if(EXISTS "${file}")
      file(READ "${file}" old)
    else()
      set(old "")
    endif()
    if(NOT old STREQUAL text)
      file(WRITE "${file}" "${text}")
    endif()
  endforeach()
endfunction()

# Every header that SDL2 and curl install, by the names code would write.
file(GLOB _sdl_headers RELATIVE /usr/include /usr/include/SDL2/*.h)
file(GLOB _sdl_plain RELATIVE /usr/include/SDL2 /usr/include/SDL2/*.h)
file(GLOB _curl_headers RELATIVE /usr/include /usr/include/curl/*.h /usr/include/*/curl/*.h)
list(TRANSFORM _curl_headers REPLACE "^[^/]*-linux-gnu/" "")
emblem_forbid(SDL.h SDL2/SDL.h ${_sdl_headers} ${_sdl_plain}
  USE "draw, read input and play sound through the engine (engine/ui.h, engine/audio.h, engine/device.h)")
emblem_forbid(sqlite3.h sqlite3ext.h
  USE "save progress through engine/prefs.h")
emblem_forbid(pugixml.hpp pugiconfig.hpp
  USE "read XML through engine/xml.h")
emblem_forbid(curl/curl.h curl/easy.h curl/multi.h ${_curl_headers}
  USE "make requests through engine/http.h")
emblem_forbid(nlohmann/json.hpp nlohmann/json_fwd.hpp
  USE "the engine's service clients read the services' JSON")
emblem_forbid(utf8proc.h
  USE "names come composed (NFC) from the catalogue loader in scene/")

set(emblem_game_code_include_dirs "${EMBLEM_FORBIDDEN_INCLUDE_DIR}" "${EMBLEM_GAME_INCLUDE_DIR}")
set(emblem_rules_include_dirs "${EMBLEM_FORBIDDEN_INCLUDE_DIR}" "${EMBLEM_RULES_INCLUDE_DIR}")
