#pragma once
// The page around the web game: the store's folder kept in the browser's IndexedDB, picture
// fetches, the page's address, and what the page tells the game (hidden, shown).
#include <functional>
#include <string>

#include "engine/web/picture_loader.h"

namespace emblem::web {

/// The folder of the saved store, kept in IndexedDB. Loading it is asynchronous: see
/// store_state().
inline constexpr const char* kStoreFolder = "/save";

/// Mounts kStoreFolder and starts reading it back from IndexedDB.
void start_loading_store();
enum class StoreState { Loading, Ready, Failed };
StoreState store_state();
/// Why the store could not be read back (when Failed).
std::string store_error();

/// Starts copying kStoreFolder to IndexedDB; `done(ok)` is called when it is over.
void start_copying_store(std::function<void(bool ok)> done);

/// Fetches `url` (relative to the page) into memory: pictures, the music.
void fetch_bytes(const std::string& url, std::function<void(engine::web::Fetched)> done);

/// The page's origin, e.g. "https://example.org:8443".
std::string page_origin();

/// Hands a file of the game to the player as a download.
void offer_download(const std::string& file, const std::string& name);

/// Shows a message over the page (the game could not start).
void show_page_error(const std::string& message);

/// Suspends or resumes the page's sound (the page is hidden or shown again).
void pause_sound(bool paused);

/// Tells the page that the first frame is on the screen.
void mark_first_frame();

}   // namespace emblem::web
