// The services' JSON answers: arbitrary bytes through every reader of the game backend's and the
// find counters' answers, and through the error report of a refused call. None may throw or
// crash; what they accept must hold what the game relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/find_counters.h"
#include "engine/game_backend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    namespace backend = engine::game_backend;

    if (auto login = backend::parse_login_reply(body); login && login.value().session_ticket.empty()) std::abort();
    (void)backend::parse_statistics_reply(body);
    (void)backend::parse_title_data_reply(body);

    const engine::find_counters::ReadResult read = engine::find_counters::parse_value_reply(body);
    if (read.kind == engine::find_counters::ReadResult::Kind::Value && read.value_text.empty()) std::abort();

    engine::http::Transfer refused({});
    refused.finish(engine::http::Outcome::ProtocolError, 429, "HTTP/1.1 429", body);
    if (backend::error_of(refused).report().rfind("429 ", 0) != 0) std::abort();
    return 0;
}
