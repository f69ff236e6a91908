# Emscripten, with the libraries built by web/libraries.sh: their prefix is searched like a
# system root, and pkg-config reads only their .pc files.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EMBLEM_WEB_DEPS)
  message(FATAL_ERROR "EMBLEM_WEB_DEPS must name the folder of the web libraries (tools/build-web.sh sets it)")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${EMBLEM_WEB_DEPS}")
list(APPEND CMAKE_PREFIX_PATH "${EMBLEM_WEB_DEPS}")
set(ENV{PKG_CONFIG_LIBDIR} "${EMBLEM_WEB_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_EXECUTABLE /usr/bin/pkg-config CACHE FILEPATH "pkg-config")
# The catalogue and settings readers catch the JSON library's exceptions: the browser's own
# WebAssembly exceptions (EMBLEM_WEB_EXCEPTIONS=wasm) or emscripten's JavaScript ones (js).
set(EMBLEM_WEB_EXCEPTIONS "${EMBLEM_WEB_EXCEPTIONS}" CACHE STRING "wasm or js")
if(EMBLEM_WEB_EXCEPTIONS STREQUAL "js")
  set(emblem_exceptions "-fexceptions")
else()
  set(emblem_exceptions "-fwasm-exceptions")
endif()
set(CMAKE_C_FLAGS_INIT "")
set(CMAKE_CXX_FLAGS_INIT "${emblem_exceptions}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${emblem_exceptions}")
# Size first: the program is downloaded by every new player.
set(CMAKE_C_FLAGS_MINSIZEREL_INIT "-Oz -DNDEBUG")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Oz -DNDEBUG")
# emcc's JavaScript steps need Debian's acorn, which Node does not look for by itself.
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
