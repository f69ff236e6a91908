/*
 * Answers the game's HTTP requests from in-memory state and wires those answers into the engine a
 * test starts. A request reaches the handler added by Install, which lets Answer pick the service
 * by address and method, then applies answerLost and the delay. Login hands out a ticket that
 * statistics and title data demand; counters, board and pictures ask for none. BeforeStart makes a
 * new fake for the engine being started, while the services' state belongs to the fixture and
 * outlives a restart within a test. Requests and log lines are drained when taken, so a second
 * call sees newer ones.
 */
#include "tests/online/Services.h"

#include <nlohmann/json.hpp>

#include "engine/prefs.h"

namespace emblem::testing {

using engine::http::FakeAnswer;
using engine::http::Method;
using nlohmann::json;

namespace {

constexpr const char* kTicket = "ticket-1";

FakeAnswer Json(int status, const json& body) { return FakeAnswer::reply(status, body.dump()); }
FakeAnswer ErrorAnswer(int status, const std::string& code, const std::string& message) {
    return Json(status, {{"error", code}, {"message", message}});
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The first header named exactly "Authorization" decides; a request without one is refused.
bool Authorised(const engine::http::Request& request) {
    for (const auto& [name, value] : request.headers) {
        if (name == "Authorization") return value == std::string("Bearer ") + kTicket;
    }
    return false;
}

}   // namespace

engine::ServiceSettings FakeSettings() {
    engine::ServiceSettings settings;
    settings.backend_url = kBackend;
    settings.counters_url = kCounters;
    settings.board_url = kBoard;
    settings.board_public_code = kPublicCode;
    settings.board_private_code = kPrivateCode;
    return settings;
}

void FakeServices::Install(engine::http::FakeBackend& fake) {
    fake.add_handler([this](const engine::http::Request& request) {
        // The state changes before the answer may be dropped, so a write whose answer is lost has
        // still been taken. The delay applies to the connection error too.
        FakeAnswer answer = Answer(request);
        if (answerLost && answerLost(request)) answer = FakeAnswer::connection_error("connection reset by peer");
        return answer.after(delay);
    });
}

FakeAnswer FakeServices::Answer(const engine::http::Request& request) {
    const std::string& url = request.url;
    const std::string backend = kBackend, counterPrefix = std::string(kCounters) + "/v1/counters/";
    const std::string read = std::string(kBoard) + "/lb/" + kPublicCode + "/pipe-get/";
    const std::string write = std::string(kBoard) + "/lb/" + kPrivateCode + "/add-pipe/";

    if (request.method == Method::Post && url == backend + "/v1/login") {
        // With exceptions off, malformed JSON parses to a discarded value, which is_object()
        // rejects, so it ends in a 400 instead of a throw.
        const json body = json::parse(request.body, nullptr, false);
        if (!loginWorks || !body.is_object() || !body.contains("custom_id"))
            return ErrorAnswer(400, "bad_request", "no login");
        return Json(200, {{"player_id", "player-1"}, {"session_ticket", kTicket}, {"newly_created", true}});
    }
    if (request.method == Method::Post && url == backend + "/v1/statistics") {
        if (!Authorised(request)) return ErrorAnswer(401, "unauthorized", "unknown ticket");
        const json body = json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("statistics")) return ErrorAnswer(400, "bad_request", "no statistics");
        for (const json& entry : body["statistics"]) {
            statistics.push_back({entry.at("name").get<std::string>(), entry.at("value").get<std::int64_t>()});
        }
        return Json(200, {{"updated", body["statistics"].size()}});
    }
    if (request.method == Method::Get && url == backend + "/v1/title-data") {
        if (!Authorised(request)) return ErrorAnswer(401, "unauthorized", "unknown ticket");
        return Json(200, {{"data", titleData}});
    }
    if (StartsWith(url, counterPrefix)) {
        std::string path = url.substr(counterPrefix.size());
        const std::string increment = "/increment";
        // The suffix needs a path before it: POST "StatsLogos/LogoFindNiv01/3/increment" raises
        // "StatsLogos/LogoFindNiv01/3". Without the suffix or the POST, the request just reads.
        const bool raise = request.method == Method::Post && path.size() > increment.size() &&
                           path.compare(path.size() - increment.size(), increment.size(), increment) == 0;
        if (raise) path.resize(path.size() - increment.size());
        // find() keeps an unknown path from being created, even by an increment. A raise happens
        // before the reply, so 41 is answered as 42.
        auto found = counters.find(path);
        if (found == counters.end()) return ErrorAnswer(404, "not_found", "nothing is stored at " + path);
        if (raise) ++found->second;
        return Json(200, {{"value", found->second}});
    }
    if (request.method == Method::Get && StartsWith(url, read)) {
        const std::string entry = url.substr(read.size());
        auto found = board.find(entry);
        if (found == board.end()) return FakeAnswer::reply(200, "");
        return FakeAnswer::reply(200, entry + "|" + std::to_string(found->second) + "|1700000000");
    }
    // Writes are GETs too, told from reads by the private code in the address. "Ouverture/123"
    // replaces the stored total with 123; adding is the caller's job.
    if (request.method == Method::Get && StartsWith(url, write)) {
        const std::string rest = url.substr(write.size());
        const std::size_t slash = rest.find('/');
        board[rest.substr(0, slash)] = std::stoll(rest.substr(slash + 1));
        return FakeAnswer::reply(200, "OK");
    }
    if (auto picture = pictures.find(url); picture != pictures.end()) return FakeAnswer::reply(200, picture->second);
    // A board address that matched neither code is refused with 403, while an address no service
    // knows fails like an unknown host.
    if (StartsWith(url, kBoard)) return FakeAnswer::reply(403, "ERROR: unknown board");
    return FakeAnswer::connection_error("could not resolve host");
}

void OnlineTest::BeforeStart() {
    engine::Engine& engine = this->engine();
    auto backend = std::make_unique<engine::http::FakeBackend>();
    // The raw pointer is taken before ownership moves to the engine, so it is valid for as long as
    // the engine keeps this backend.
    fake = backend.get();
    services.Install(*fake);
    if (routes) routes(*fake);
    engine.http().set_backend(std::move(backend));
    engine.http().set_user_agent("emblem/test");
    engine.settings() = settings;
    engine.device().set_device_id(kDevice);
}

void OnlineTest::StartOn(const std::filesystem::path& file) {
    // The old scene and engine are destroyed, in that order, before the file is opened again.
    scene_.reset();
    engine_.reset();
    auto store = engine::try_open_sqlite_prefs(file);
    ASSERT_TRUE(store) << store.error();
    Start(store.release());
}

// Frames run at 90 per second, and adding 0.5 rounds to the nearest frame: 10.5 s gives 945.
void OnlineTest::Seconds(double seconds) { Frames(static_cast<int>(seconds * 90 + 0.5)); }

std::vector<std::string> OnlineTest::Log() {
    std::vector<std::string> lines;
    for (const engine::LogLine& line : TakeLog()) {
        lines.push_back(std::string(engine::Log::level_name(line.level)) + ": " + line.text);
    }
    return lines;
}

// This drains requests to other addresses as well; to filter one batch twice, take Requests() once
// and use To.
std::vector<std::string> OnlineTest::RequestsTo(const std::string& base) { return To(Requests(), base); }

std::vector<std::string> To(const std::vector<std::string>& requests, const std::string& base) {
    std::vector<std::string> found;
    for (const std::string& line : requests) {
        // The address begins after the first blank, so `base` inside a body or later in the
        // address does not match.
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos && line.compare(blank + 1, base.size(), base) == 0) found.push_back(line);
    }
    return found;
}

int Count(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

std::vector<std::string> StartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (StartsWith(line, prefix)) found.push_back(line);
    }
    return found;
}

}   // namespace emblem::testing
