/*
 * Carries calls between the game and the page's JavaScript. Loading the store, copying it and
 * fetching end later, through the exported functions at the bottom or on_bytes_over. Loading
 * leaves its result in globals that the game reads through store_state() and store_error(), and it
 * has to come first, since it mounts the folder that copying writes out. A copy keeps its callback
 * in one global, so only one may run at a time; each fetch carries its own, so several can
 * overlap.
 */
#include "Browser.h"

#include <emscripten.h>
#include <emscripten/fetch.h>

#include <memory>

namespace emblem::web {
namespace {

StoreState g_store_state = StoreState::Loading;
std::string g_store_error;
std::function<void(bool)> g_copy_done;

// clang-format off
EM_JS(void, js_mount_store, (const char* folder), {
    const path = UTF8ToString(folder);
    try {
        FS.mkdir(path);
        FS.mount(IDBFS, {}, path);
    } catch (e) {
        // stringToNewUTF8 allocates on the game's heap; emblem_store_loaded takes the text over
        // and frees it.
        Module._emblem_store_loaded(0, stringToNewUTF8('cannot mount ' + path + ': ' + e));
        return;
    }
    FS.syncfs(true, function(error) {
        Module._emblem_store_loaded(error ? 0 : 1, error ? stringToNewUTF8('cannot read the saved progress: ' + error) : 0);
    });
});

EM_JS(void, js_copy_store, (), {
    FS.syncfs(false, function(error) {
        if (error) console.warn('emblem: the saved progress was not copied to the browser: ' + error);
        Module._emblem_store_copied(error ? 0 : 1);
    });
});

EM_JS(char*, js_page_origin, (), {
    return stringToNewUTF8(location.origin);
});

// readFile copies the bytes out, so the file is no longer needed once this returns. The link's
// address is kept for a second because the click only starts the download.
EM_JS(void, js_offer_download, (const char* file, const char* name), {
    const bytes = FS.readFile(UTF8ToString(file));
    // The page shares the picture where the browser can (page.js), else it is downloaded.
    if (Module.offerPicture && Module.offerPicture(bytes, UTF8ToString(name))) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type: 'image/png'}));
    link.download = UTF8ToString(name);
    document.body.appendChild(link);
    link.click();
    setTimeout(function() { URL.revokeObjectURL(link.href); link.remove(); }, 1000);
});

EM_JS(void, js_show_page_error, (const char* message), {
    if (Module.showError) Module.showError(UTF8ToString(message));
});

EM_JS(void, js_pause_sound, (int paused), {
    const context = Module.SDL2 && Module.SDL2.audioContext;
    if (!context) return;
    if (paused) context.suspend(); else context.resume();
});

EM_JS(void, js_mark_first_frame, (), {
    if (Module.onFirstFrame) Module.onFirstFrame();
});
// clang-format on

struct BytesFetch {
    std::function<void(engine::web::Fetched)> done;
};

// Runs for success and failure alike and owns the request from here on. The bytes are copied
// before the close, which frees the fetch's memory. Outside 200 to 299 only the status is passed
// on.
void on_bytes_over(emscripten_fetch_t* fetch) {
    std::unique_ptr<BytesFetch> request(static_cast<BytesFetch*>(fetch->userData));
    engine::web::Fetched fetched;
    fetched.status = fetch->status;
    if (fetch->status >= 200 && fetch->status < 300 && fetch->data)
        fetched.bytes.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    emscripten_fetch_close(fetch);
    request->done(std::move(fetched));
}

}   // namespace

void start_loading_store() { js_mount_store(kStoreFolder); }
StoreState store_state() { return g_store_state; }
std::string store_error() { return g_store_error; }

void start_copying_store(std::function<void(bool ok)> done) {
    g_copy_done = std::move(done);
    js_copy_store();
}

void fetch_bytes(const std::string& url, std::function<void(engine::web::Fetched)> done) {
    emscripten_fetch_attr_t attributes;
    emscripten_fetch_attr_init(&attributes);
    // Four characters: the three letters and the closing zero.
    std::copy_n("GET", 4, attributes.requestMethod);
    attributes.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attributes.timeoutMSecs = 20000;
    attributes.onsuccess = on_bytes_over;
    attributes.onerror = on_bytes_over;
    attributes.userData = new BytesFetch{std::move(done)};
    // No fetch was started, so the request is freed here and done is called before this function
    // returns, with a default Fetched.
    if (!emscripten_fetch(&attributes, url.c_str())) {
        std::unique_ptr<BytesFetch> request(static_cast<BytesFetch*>(attributes.userData));
        request->done(engine::web::Fetched{});
    }
}

std::string page_origin() {
    char* origin = js_page_origin();
    std::string text = origin ? origin : "";
    free(origin);
    return text;
}

void offer_download(const std::string& file, const std::string& name) { js_offer_download(file.c_str(), name.c_str()); }
void show_page_error(const std::string& message) { js_show_page_error(message.c_str()); }
void mark_first_frame() { js_mark_first_frame(); }
void pause_sound(bool paused) { js_pause_sound(paused ? 1 : 0); }

}   // namespace emblem::web

extern "C" {

EMSCRIPTEN_KEEPALIVE void emblem_store_loaded(int ok, char* error) {
    using namespace emblem::web;
    g_store_state = ok ? StoreState::Ready : StoreState::Failed;
    if (error) {
        g_store_error = error;
        free(error);
    }
}

EMSCRIPTEN_KEEPALIVE void emblem_store_copied(int ok) {
    using namespace emblem::web;
    // The callback is moved out before the call, so done may start the next copy and store a new
    // one in g_copy_done.
    if (auto done = std::move(g_copy_done)) done(ok != 0);
}

}   // extern "C"
