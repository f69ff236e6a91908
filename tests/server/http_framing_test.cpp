// The bytes of the answers on the wire: the head the server writes itself must be the one the
// HTTP library wrote for the same answer, line for line, and whole answers stay as they were.
#include <fstream>
#include <sstream>
#include <thread>

#include <boost/beast/http.hpp>

#include "http_request.h"
#include "raw_socket.h"
#include "router.h"
#include "store_fixture.h"

namespace emblem::server::testing {
namespace {
namespace http = boost::beast::http;
using namespace std::chrono_literals;

/// The head as the HTTP library writes it for a string body, the way the server used to.
std::string library_head(const Response& response, unsigned version, bool head_request, bool keep_alive) {
    http::response<http::string_body> message{static_cast<http::status>(response.status), version};
    if (response.status != 204 && response.status != 304) message.body() = response.body;
    message.prepare_payload();
    if (head_request) message.body().clear();
    message.set(http::field::server, "emblem-server");
    message.set("X-Content-Type-Options", "nosniff");
    if (!response.content_type.empty()) message.set(http::field::content_type, response.content_type);
    for (const auto& [name, value] : response.headers) message.set(name, value);
    message.keep_alive(keep_alive);
    std::ostringstream text;
    text << message.base();
    return text.str();
}

TEST(HttpFramingTest, TheHeadIsTheOneTheLibraryWroteForEveryKindOfAnswer) {
    Response ok = Router::text_answer(200, "ok");
    Response json = Router::error_answer(404, "not_found", "no such route");
    Response empty;
    empty.status = 204;
    empty.content_type.clear();
    empty.headers = {{"Access-Control-Allow-Methods", "GET, POST, OPTIONS"}, {"Access-Control-Max-Age", "600"}};
    Response unchanged;
    unchanged.status = 304;
    unchanged.content_type.clear();
    unchanged.body = "ignored";
    unchanged.headers = {{"ETag", "\"1-2\""}, {"Vary", "Accept-Encoding"}};
    Response busy = Router::unavailable();
    // A route's header of a name already there replaces it, a fixed one included.
    Response replacing = Router::text_answer(200, "text");
    replacing.headers = {{"Vary", "Accept-Encoding"},
                         {"content-type", "text/css"},
                         {"Server", "other"},
                         {"vary", "Origin"},
                         {"X-Content-Type-Options", "none"}};
    Response odd_status = Router::text_answer(299, "?");

    struct Case {
        const char* what;
        const Response& response;
        unsigned version;
        bool head_request;
        bool keep_alive;
    };
    const Case cases[] = {
        {"200 text", ok, 11, false, true},
        {"200 text, closing", ok, 11, false, false},
        {"200 text, HTTP/1.0", ok, 10, false, false},
        {"200 text, HTTP/1.0 kept alive", ok, 10, false, true},
        {"HEAD of 200 text", ok, 11, true, true},
        {"404 JSON", json, 11, false, true},
        {"HEAD of 404 JSON, closing", json, 11, true, false},
        {"204 with headers", empty, 11, false, true},
        {"304 with a body given", unchanged, 11, false, true},
        {"503 with Retry-After", busy, 11, false, false},
        {"route headers replacing others", replacing, 11, false, true},
        {"a status without a name", odd_status, 11, false, true},
    };
    for (const auto& item : cases) {
        const bool no_body = item.response.status == 204 || item.response.status == 304;
        std::string head;
        write_head(head, item.response, item.version, no_body ? 0 : item.response.body.size(), item.keep_alive);
        EXPECT_EQ(head, library_head(item.response, item.version, item.head_request, item.keep_alive)) << item.what;
    }
}

// Whole answers of the running server, byte for byte, kept alive and closing.
TEST(HttpFramingTest, WholeAnswersOnTheWireAreUnchanged) {
    TempFolder temp;
    TestStore store(StoreKind::Sqlite, temp.path());
    std::filesystem::create_directories(temp.path() / "web");
    std::ofstream(temp.path() / "web" / "index.html") << "<html>game</html>";
    ServerProcess server(
        store.address(), temp.path(),
        ServerOptions{
            R"({"cors_origins": ["https://play.example"]})", true, {"--web", (temp.path() / "web").string()}});
    ASSERT_TRUE(server.started()) << server.log();
    {
        auto client = server.client();
        ASSERT_EQ(admin_call(client, "POST", "/v1/admin/counters/seed", R"({"paths": ["A/B"], "value": 5})").status,
                  200);
    }
    const std::string fixed = "Server: emblem-server\r\nX-Content-Type-Options: nosniff\r\n";
    const std::string policy =
        "Content-Security-Policy: default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' "
        "'unsafe-inline'; img-src 'self' data: blob:; media-src 'self' data: blob:; connect-src 'self' https:; "
        "worker-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'self'\r\n"
        "Referrer-Policy: no-referrer\r\n";

    // The web file's tag depends on its time: it is read from its first answer.
    RawSocket first(server.port());
    first.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string page = first.receive_answer(5s);
    const auto tag_at = page.find("ETag: ");
    ASSERT_NE(tag_at, std::string::npos) << page;
    const std::string tag = page.substr(tag_at + 6, page.find("\r\n", tag_at) - tag_at - 6);
    const std::string file_headers =
        "ETag: " + tag + "\r\nVary: Accept-Encoding\r\nCache-Control: no-cache\r\n" + policy;

    struct Case {
        const char* what;
        std::string request;
        std::string answer;
        bool closes;
    };
    const Case cases[] = {
        {"200 text", "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n" + fixed + "Content-Type: text/plain; charset=utf-8\r\n\r\nok",
         false},
        {"200 JSON with CORS", "GET /v1/counters/A/B HTTP/1.1\r\nOrigin: https://play.example\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n" + fixed +
             "Content-Type: application/json\r\nAccess-Control-Allow-Origin: https://play.example\r\n"
             "Vary: Origin\r\n\r\n{\"value\":5}",
         false},
        {"HTTP/1.0 closes", "GET /v1/counters/A/B HTTP/1.0\r\n\r\n",
         "HTTP/1.0 200 OK\r\nContent-Length: 11\r\n" + fixed + "Content-Type: application/json\r\n\r\n{\"value\":5}",
         true},
        {"HTTP/1.0 kept alive", "GET /healthz HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
         "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n" + fixed +
             "Content-Type: text/plain; charset=utf-8\r\nConnection: keep-alive\r\n\r\nok",
         false},
        {"204", "OPTIONS /v1/login HTTP/1.1\r\nOrigin: https://play.example\r\n\r\n",
         "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n" + fixed +
             "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\nAccess-Control-Allow-Headers: Authorization, "
             "Content-Type\r\nAccess-Control-Max-Age: 600\r\nAccess-Control-Allow-Origin: https://play.example\r\n"
             "Vary: Origin\r\n\r\n",
         false},
        {"304", "GET / HTTP/1.1\r\nIf-None-Match: " + tag + "\r\n\r\n",
         "HTTP/1.1 304 Not Modified\r\nContent-Length: 0\r\n" + fixed + file_headers + "\r\n", false},
        {"a web file", "GET / HTTP/1.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n" + fixed + "Content-Type: text/html; charset=utf-8\r\n" +
             file_headers + "\r\n<html>game</html>",
         false},
        {"HEAD of a web file", "HEAD / HTTP/1.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n" + fixed + "Content-Type: text/html; charset=utf-8\r\n" +
             file_headers + "\r\n",
         false},
        {"HEAD of a 405", "HEAD /healthz HTTP/1.1\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 50\r\n" + fixed +
             "Content-Type: application/json\r\nAllow: GET\r\n\r\n",
         false},
        {"asked to close", "GET /healthz HTTP/1.1\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n" + fixed +
             "Content-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\nok",
         true},
        {"an error that closes", "GARBAGE\r\n\r\n",
         "HTTP/1.1 400 Bad Request\r\nContent-Length: 58\r\n" + fixed +
             "Content-Type: application/json\r\nConnection: close\r\n\r\n"
             "{\"error\":\"bad_request\",\"message\":\"malformed HTTP request\"}",
         true},
        {"two requests at once", "GET /healthz HTTP/1.1\r\n\r\nPOST /healthz HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n" + fixed +
             "Content-Type: text/plain; charset=utf-8\r\n\r\nokHTTP/1.1 405 Method Not Allowed\r\nContent-Length: "
             "50\r\n" +
             fixed +
             "Content-Type: application/json\r\nAllow: GET\r\n\r\n"
             "{\"error\":\"method_not_allowed\",\"message\":\"use GET\"}",
         false},
    };
    for (const auto& item : cases) {
        RawSocket socket(server.port());
        socket.send(item.request);
        bool closed = false;
        std::string answer = socket.receive_bytes(item.answer.size(), 10s, &closed);
        if (item.closes && !closed) answer += socket.receive(10s, &closed);
        EXPECT_EQ(answer, item.answer) << item.what;
        EXPECT_EQ(closed, item.closes) << item.what;
    }
}

// Between requests a connection may wait the idle time; a request, from its first byte, has the
// request time, however long the idle time is.
TEST(HttpFramingTest, TheIdleTimeRunsBetweenRequestsAndTheRequestTimeFromTheFirstByte) {
    TempFolder temp;
    TestStore store(StoreKind::Sqlite, temp.path());
    ServerProcess server(store.address(), temp.path(),
                         ServerOptions{R"({"timeouts": {"idle_seconds": 2, "request_seconds": 5}})"});
    ASSERT_TRUE(server.started()) << server.log();
    RawSocket waiting(server.port());
    waiting.send("GET /healthz HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waiting.receive_answer(10s).starts_with("HTTP/1.1 200")) << server.log();
    RawSocket begun(server.port());
    begun.send("GET /healthz HTTP/1.1\r\n");
    // Past the idle time, within the request time.
    std::this_thread::sleep_for(3s);
    begun.send("\r\n");
    EXPECT_TRUE(begun.receive_answer(10s).starts_with("HTTP/1.1 200"));
    bool closed = false;
    EXPECT_EQ(waiting.receive(10s, &closed), "");
    EXPECT_TRUE(closed) << "a connection kept alive past the idle time";
    // Once answered, the other one is idle too.
    begun.receive(10s, &closed);
    EXPECT_TRUE(closed);
}

}   // namespace
}   // namespace emblem::server::testing
