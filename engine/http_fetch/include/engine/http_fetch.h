#pragma once
// The HTTP back end in the browser (the web build).
#include <memory>

#include "engine/http.h"
#include "engine/result.h"

namespace engine::http {

/// A back end on the browser's fetch (emscripten's fetch API), asynchronous: the browser calls
/// back between frames, and `poll` hands what has finished to the game, on the main thread.
/// Each request times out after kTimeoutSeconds; an answer larger than kMaxTextBytes (pictures:
/// kMaxPictureBytes) is a data error. The browser itself follows redirects and keeps some
/// headers (User-Agent, Cookie, ...) to itself: such headers of a request are left out.
Result<std::unique_ptr<Backend>> try_make_fetch_backend();

}   // namespace engine::http
