cmake_minimum_required(VERSION 3.25)
# Stages the web game's files: the data package's folder (PACKAGE, read by the program under
# /game) and the pictures the page fetches on demand (SITE/content/pictures), plus the icons
# drawn from PAGE/icon.svg.
#   cmake -DSOURCE=... -DHOST=... -DPACKAGE=... -DSITE=... -DRSVG=... -DPAGE=... -P StagePackage.cmake
file(REMOVE_RECURSE "${PACKAGE}")
# The package is laid out as an installed game's data folder (cmake/DataFolder.cmake).
file(MAKE_DIRECTORY "${PACKAGE}/sounds" "${PACKAGE}/catalogue/pictures" "${SITE}/content/pictures" "${SITE}/icons")
file(COPY "${SOURCE}/data/fonts" "${SOURCE}/data/sprites" DESTINATION "${PACKAGE}"
     PATTERN "*.md" EXCLUDE PATTERN "*.txt" EXCLUDE)
file(COPY "${SOURCE}/data/languages.xml" "${SOURCE}/data/slides.xml" DESTINATION "${PACKAGE}")
# The clicks as WAV and the win as Ogg Vorbis, as the game plays them (scene/SceneObjects.cpp).
file(GLOB sounds "${HOST}/data/sounds/click*.wav")
file(COPY ${sounds} "${HOST}/data/sounds/win.ogg" DESTINATION "${PACKAGE}/sounds")
# The music comes after the first frame (app/WebMain.cpp): it is the site's, not the package's.
file(MAKE_DIRECTORY "${SITE}/sounds")
file(REMOVE "${SITE}/sounds/music.wav")
file(COPY_FILE "${HOST}/data/sounds/music.ogg" "${SITE}/sounds/music.ogg" ONLY_IF_DIFFERENT)
file(COPY "${HOST}/content/catalogue.json" DESTINATION "${PACKAGE}/catalogue")

function(draw svg png size)
  execute_process(COMMAND "${RSVG}" -w ${size} -h ${size} -o "${png}" "${svg}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot draw ${png} from ${svg}")
  endif()
endfunction()

draw("${PAGE}/placeholder.svg" "${PACKAGE}/placeholder.png" 96)
file(GLOB pictures RELATIVE "${HOST}/content/pictures" "${HOST}/content/pictures/*.png")
file(GLOB old RELATIVE "${SITE}/content/pictures" "${SITE}/content/pictures/*")
foreach(name IN LISTS old)
  if(NOT name IN_LIST pictures)
    file(REMOVE "${SITE}/content/pictures/${name}")
  endif()
endforeach()
foreach(name IN LISTS pictures)
  file(COPY_FILE "${PACKAGE}/placeholder.png" "${PACKAGE}/catalogue/pictures/${name}")
  file(COPY_FILE "${HOST}/content/pictures/${name}" "${SITE}/content/pictures/${name}" ONLY_IF_DIFFERENT)
endforeach()
file(REMOVE "${PACKAGE}/placeholder.png")

foreach(size 180 192 512)
  draw("${PAGE}/icon.svg" "${SITE}/icons/icon-${size}.png" ${size})
endforeach()
draw("${PAGE}/icon-maskable.svg" "${SITE}/icons/icon-maskable-512.png" 512)
