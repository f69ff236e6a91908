// The server's request handling: arbitrary bytes as an HTTP request, parsed with the server's
// own limits, then through the router (routes, JSON bodies, path segments, the web folder) on a
// real SQLite store in a temporary folder. Every request must be answered exactly once, with a
// status the server may give, JSON error bodies where JSON is answered, no line break in a
// header, and no file from outside the web folder.
//
// The seeds write @TICKET@, @ADMIN@, @PUBLIC@ and @PRIVATE@ where a session ticket, the admin
// key and the board's two codes go; they are replaced by real ones made at start, so that
// inputs get past the checks of the routes that need them.
//
// NOTE: the store lives across inputs (its counters and players add up), so a fault may need
// the inputs before it to show.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include <boost/json.hpp>
#include <unistd.h>

#include "http_request.h"
#include "metrics.h"
#include "router.h"
#include "settings.h"
#include "store.h"

namespace {

namespace server = emblem::server;
namespace json = boost::json;

constexpr const char* kAdminKey = "fuzz-admin-key-0123456789abcdef";

[[noreturn]] void Fail(const char* why) {
    std::fprintf(stderr, "fuzz_server_requests: %s\n", why);
    std::abort();
}

// The answer of one request; fails when none comes, or a second one.
server::Response Route(server::Router& router, server::Request request) {
    struct Waiting {
        std::promise<server::Response> answer;
        std::atomic<int> calls{0};
    };
    auto waiting = std::make_shared<Waiting>();
    router.handle(std::move(request), [waiting](server::Response response) {
        if (waiting->calls.fetch_add(1) != 0) Fail("a request was answered twice");
        waiting->answer.set_value(std::move(response));
    });
    auto future = waiting->answer.get_future();
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) Fail("a request got no answer");
    return future.get();
}

server::Response Call(server::Router& router, server::Method method, std::string target, std::string body,
                      std::string authorization = {}) {
    server::Request request;
    request.method = method;
    request.target = std::move(target);
    request.body = std::move(body);
    request.authorization = std::move(authorization);
    request.client_address = "127.0.0.1";
    return Route(router, std::move(request));
}

std::string Member(const std::string& body, const char* name) {
    boost::system::error_code error;
    const json::value value = json::parse(body, error);
    if (error || !value.is_object() || !value.as_object().contains(name)) Fail("a set-up call failed");
    return json::value_to<std::string>(value.as_object().at(name));
}

struct World {
    std::filesystem::path folder;
    std::filesystem::path web;
    server::Settings settings;
    std::unique_ptr<server::Store> store;
    server::Metrics metrics;
    std::unique_ptr<server::Router> router;
    std::string ticket, publicCode, privateCode;

    World() {
        // Memory-backed when the machine has it: the store commits on every write.
        const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "emblem-fuzz-server-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) Fail("no temporary folder");
        folder = pattern;
        web = folder / "web";
        std::filesystem::create_directories(web / "assets");
        std::ofstream(web / "index.html") << "<html>game</html>";
        std::ofstream(web / "assets" / "game.wasm") << "wasm";
        std::ofstream(web / ".hidden") << "hidden";
        std::ofstream(folder / "outside.txt") << "outside";
        std::filesystem::create_symlink(folder / "outside.txt", web / "link.txt");

        settings.store = "sqlite:" + (folder / "store.sqlite").string();
        settings.admin_key = kAdminKey;
        settings.web_folder = web;
        settings.cors_origins = {"https://play.example.org"};
        settings.trusted_proxies = {"127.0.0.1"};
        settings.login_limit = {0, 0};
        settings.increment_limit = {0, 0};
        settings.statistic_updates_per_window = 1000000;
        settings.sqlite_synchronous_full = false;
        settings.store_readers = 2;
        auto opened = server::open_store(settings.store, settings);
        if (!opened) Fail("cannot open the store");
        store = opened.release();
        router = std::make_unique<server::Router>(settings, *store, metrics);

        using server::Method;
        const std::string admin = std::string("Bearer ") + kAdminKey;
        ticket = Member(Call(*router, Method::Post, "/v1/login",
                             R"({"title_id": "emblem", "custom_id": "fuzz-device", "create_account": true})")
                            .body,
                        "session_ticket");
        const std::string board = Call(*router, Method::Post, "/v1/admin/boards", "{}", admin).body;
        publicCode = Member(board, "public");
        privateCode = Member(board, "private");
        Call(*router, Method::Post, "/v1/admin/counters/seed",
             R"({"paths": ["A/B", "StatsLogos/LogoFindNiv01/0", "StatsLogosModes/LogoFindNiv05/19"], "value": 0})",
             admin);
        Call(*router, Method::Put, "/v1/admin/title-data", R"({"data": {"Notif2Text": "Hello"}})", admin);
    }

    ~World() {
        router.reset();
        store->drain_and_stop();
        store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

World& TheWorld() {
    static World world;
    return world;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

void Check(const server::Response& response, const World& world) {
    if (response.status < 100 || response.status > 599) Fail("a status outside HTTP's");
    for (const auto& [name, value] : response.headers) {
        if (name.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            Fail("a line break in a header");
    }
    if (response.content_type == "application/json" && !response.body.empty()) {
        boost::system::error_code error;
        const json::value body = json::parse(response.body, error);
        if (error || !body.is_object()) Fail("a JSON answer that is not a JSON object");
        if (response.status >= 400 &&
            (!body.as_object().contains("error") || !body.as_object().at("error").is_string()))
            Fail("a JSON error answer without its code");
    }
    if (response.file) {
        const auto file = std::filesystem::weakly_canonical(*response.file);
        const auto root = std::filesystem::weakly_canonical(world.web);
        const auto [end, _] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
        if (end != root.end()) Fail("a file from outside the web folder");
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& world = TheWorld();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    ReplaceAll(bytes, "@TICKET@", world.ticket);
    ReplaceAll(bytes, "@ADMIN@", kAdminKey);
    ReplaceAll(bytes, "@PUBLIC@", world.publicCode);
    ReplaceAll(bytes, "@PRIVATE@", world.privateCode);

    // What a session does with the bytes: a request that does not parse whole within the
    // limits, or whose body's length is uncertain, is answered by the session itself (400, 413,
    // 431, 501) and never reaches the routes.
    server::RequestParser parser;
    server::limit_parser(parser);
    parser.eager(true);
    boost::system::error_code error;
    std::size_t used = 0;
    while (!error && !parser.is_done() && used < bytes.size()) {
        const std::size_t taken = parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), error);
        if (taken == 0) break;
        used += taken;
    }
    if (error || !parser.is_done()) return 0;
    if (server::framing_refusal(parser.get())) return 0;   // refused and closed, as a session does
    const server::Response response = Route(*world.router, server::request_of(parser.release(), "127.0.0.1"));
    Check(response, world);
    return 0;
}
