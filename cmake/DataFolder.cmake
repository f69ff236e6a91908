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

include(GNUInstallDirs)
install(TARGETS emblem RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${EMBLEM_DATA_DIR}/languages.xml" "${EMBLEM_DATA_DIR}/slides.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/emblem)
install(DIRECTORY "${EMBLEM_DATA_DIR}/sprites" "${EMBLEM_DATA_DIR}/fonts" DESTINATION ${CMAKE_INSTALL_DATADIR}/emblem)
install(DIRECTORY "${EMBLEM_GENERATED_DATA_DIR}/sounds" DESTINATION ${CMAKE_INSTALL_DATADIR}/emblem)
if(TARGET emblem_content)
  set(_built "${CMAKE_BINARY_DIR}/content")
  install(FILES "${_built}/catalogue.json" "${_built}/credits.txt" "${_built}/attributions.txt"
                "${CMAKE_SOURCE_DIR}/content/LICENSES.md"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/emblem/catalogue)
  install(DIRECTORY "${_built}/pictures" DESTINATION ${CMAKE_INSTALL_DATADIR}/emblem/catalogue)
endif()
install(FILES "${EMBLEM_DATA_DIR}/desktop/emblem.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${EMBLEM_DATA_DIR}/desktop/emblem.svg" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES "${EMBLEM_DATA_DIR}/desktop/LICENSE.md" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/emblem RENAME desktop-LICENSE.md)
