cmake_minimum_required(VERSION 3.25)
# Writes the page's own files into SITE: index.html and the manifest as they are, and the
# service worker with the list of files it keeps, named by a digest of their contents.
#   cmake -DPAGE=... -DSITE=... -P MakeSite.cmake
foreach(file index.html manifest.webmanifest page.js reader.js)
  configure_file("${PAGE}/${file}" "${SITE}/${file}" COPYONLY)
endforeach()
set(shell index.html page.js reader.js manifest.webmanifest emblem.js emblem.wasm emblem.data sounds/music.wav
    icons/icon-180.png icons/icon-192.png icons/icon-512.png icons/icon-maskable-512.png)
set(digests "")
foreach(file IN LISTS shell)
  file(SHA256 "${SITE}/${file}" digest)
  string(APPEND digests "${digest}")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 EMBLEM_SITE_VERSION)
list(TRANSFORM shell PREPEND "'./")
list(TRANSFORM shell APPEND "'")
list(JOIN shell ",\n  " EMBLEM_SITE_SHELL)
configure_file("${PAGE}/sw.js.in" "${SITE}/sw.js" @ONLY)
