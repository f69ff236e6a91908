# The game's data folder, laid out as an installed game has it, so the program finds its data
# beside itself (app/Paths.h) and never through a path compiled in:
#   build/emblem                     installed: <prefix>/bin/emblem
#   build/share/emblem/...                      <prefix>/share/emblem/...
# In the build folder the entries are links to the sources and to what the build made, so an
# edit of data/ shows at the next start without a rebuild.
set(EMBLEM_SHARE_DIR "${CMAKE_BINARY_DIR}/share/emblem")
file(MAKE_DIRECTORY "${EMBLEM_SHARE_DIR}")
set(_links
  "languages.xml=${EMBLEM_DATA_DIR}/languages.xml"
  "slides.xml=${EMBLEM_DATA_DIR}/slides.xml"
  "sprites=${EMBLEM_DATA_DIR}/sprites"
  "fonts=${EMBLEM_DATA_DIR}/fonts"
  "sounds=${EMBLEM_GENERATED_DATA_DIR}/sounds"
  "catalogue=${CMAKE_BINARY_DIR}/content")
foreach(link ${_links})
  string(REPLACE "=" ";" parts "${link}")
  list(GET parts 0 name)
  list(GET parts 1 target)
  if(NOT IS_SYMLINK "${EMBLEM_SHARE_DIR}/${name}")
    file(CREATE_LINK "${target}" "${EMBLEM_SHARE_DIR}/${name}" SYMBOLIC)
  endif()
endforeach()

# A packager builds without Node.js and the network from a catalogue built beforehand
# (tools/prebuild-content.sh writes content/prebuilt/): EMBLEM_CONTENT_PREBUILT names it.
set(EMBLEM_CONTENT_PREBUILT "" CACHE PATH "A default catalogue built beforehand (tools/prebuild-content.sh)")
if(TARGET emblem_content)
  set(_built "${CMAKE_BINARY_DIR}/content")
elseif(EMBLEM_CONTENT_PREBUILT)
  if(NOT EXISTS "${EMBLEM_CONTENT_PREBUILT}/catalogue.json")
    message(FATAL_ERROR "EMBLEM_CONTENT_PREBUILT: no catalogue.json in ${EMBLEM_CONTENT_PREBUILT} "
                        "(bash tools/prebuild-content.sh makes it)")
  endif()
  set(_built "${EMBLEM_CONTENT_PREBUILT}")
  if(IS_SYMLINK "${EMBLEM_SHARE_DIR}/catalogue")
    file(REMOVE "${EMBLEM_SHARE_DIR}/catalogue")
  endif()
  file(CREATE_LINK "${_built}" "${EMBLEM_SHARE_DIR}/catalogue" SYMBOLIC)
endif()

install(TARGETS emblem RUNTIME DESTINATION ${EMBLEM_INSTALL_GAMEDIR})
set(_data "${EMBLEM_INSTALL_GAME_DATADIR}")
install(FILES "${EMBLEM_DATA_DIR}/languages.xml" "${EMBLEM_DATA_DIR}/slides.xml" DESTINATION ${_data})
install(DIRECTORY "${EMBLEM_DATA_DIR}/sprites" "${EMBLEM_DATA_DIR}/fonts" DESTINATION ${_data}
        PATTERN "LICENSE.md" EXCLUDE PATTERN "OFL.txt" EXCLUDE)
# The sounds the game plays: the short ones as WAV, the long ones as Ogg Vorbis (their WAV
# sources stay in the build).
install(DIRECTORY "${EMBLEM_GENERATED_DATA_DIR}/sounds" DESTINATION ${_data} FILES_MATCHING PATTERN "*.ogg"
        PATTERN "click*.wav" PATTERN "wrong.wav")
if(_built)
  install(FILES "${_built}/catalogue.json" "${_built}/credits.txt" "${_built}/attributions.txt"
          DESTINATION ${_data}/catalogue)
  install(DIRECTORY "${_built}/pictures" DESTINATION ${_data}/catalogue)
endif()
# The licences of what the game ships, in one place.
set(_doc "${CMAKE_INSTALL_DATADIR}/doc/emblem")
install(FILES "${CMAKE_SOURCE_DIR}/LICENSE" DESTINATION ${_doc})
install(FILES "${EMBLEM_DATA_DIR}/fonts/OFL.txt" DESTINATION ${_doc} RENAME fonts-OFL.txt)
install(FILES "${EMBLEM_DATA_DIR}/fonts/LICENSE.md" DESTINATION ${_doc} RENAME fonts-LICENSE.md)
install(FILES "${EMBLEM_DATA_DIR}/sprites/LICENSE.md" DESTINATION ${_doc} RENAME sprites-LICENSE.md)
install(FILES "${EMBLEM_DATA_DIR}/sounds/LICENSE.md" DESTINATION ${_doc} RENAME sounds-LICENSE.md)
install(FILES "${EMBLEM_DATA_DIR}/desktop/LICENSE.md" DESTINATION ${_doc} RENAME desktop-LICENSE.md)
install(FILES "${CMAKE_SOURCE_DIR}/content/LICENSES.md" DESTINATION ${_doc} RENAME catalogue-LICENSES.md)

# Desktop integration: the entry, the icon at the usual sizes, the AppStream metainfo, the manual.
install(FILES "${EMBLEM_DATA_DIR}/desktop/emblem.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${EMBLEM_DATA_DIR}/desktop/emblem.svg" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(EMBLEM_RSVG_CONVERT rsvg-convert REQUIRED)
set(EMBLEM_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(_icons "")
foreach(size ${EMBLEM_ICON_SIZES})
  set(_icon "${CMAKE_BINARY_DIR}/icons/${size}x${size}/emblem.png")
  add_custom_command(
    OUTPUT "${_icon}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/icons/${size}x${size}"
    COMMAND ${EMBLEM_RSVG_CONVERT} -w ${size} -h ${size} "${EMBLEM_DATA_DIR}/desktop/emblem.svg" -o "${_icon}"
    DEPENDS "${EMBLEM_DATA_DIR}/desktop/emblem.svg"
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND _icons "${_icon}")
  install(FILES "${_icon}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(emblem_icons ALL DEPENDS ${_icons})

set(EMBLEM_HOMEPAGE "https://emblem.example.org" CACHE STRING
    "The game's home page: the metainfo's link and where its screenshots are published")
configure_file("${EMBLEM_DATA_DIR}/metainfo/org.emblemgame.Emblem.metainfo.xml.in"
               "${CMAKE_BINARY_DIR}/metainfo/org.emblemgame.Emblem.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/metainfo/org.emblemgame.Emblem.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${EMBLEM_DATA_DIR}/man/emblem.6" DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
