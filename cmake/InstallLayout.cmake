# Where an installed Emblem puts its files. The defaults follow GNUInstallDirs:
#   <prefix>/bin/emblem, <prefix>/bin/emblem-server, <prefix>/bin/emblem-admin
#   <prefix>/share/emblem/...          the game's data
# A distribution that keeps games apart sets, for example,
#   -DEMBLEM_INSTALL_GAMEDIR=games -DEMBLEM_INSTALL_GAME_DATADIR=share/games/emblem
# The game looks for its data beside itself first, then in the installed data folder, which is
# the only path of the install compiled into the program (EMBLEM_INSTALLED_DATA_DIR).
include(GNUInstallDirs)
set(EMBLEM_INSTALL_GAMEDIR "${CMAKE_INSTALL_BINDIR}" CACHE STRING
    "Folder of the installed game program, under the prefix")
set(EMBLEM_INSTALL_GAME_DATADIR "${CMAKE_INSTALL_DATADIR}/emblem" CACHE STRING
    "Folder of the installed game's data, under the prefix")
if(IS_ABSOLUTE "${EMBLEM_INSTALL_GAME_DATADIR}")
  set(EMBLEM_INSTALLED_DATA_DIR "${EMBLEM_INSTALL_GAME_DATADIR}")
else()
  set(EMBLEM_INSTALLED_DATA_DIR "${CMAKE_INSTALL_PREFIX}/${EMBLEM_INSTALL_GAME_DATADIR}")
endif()
