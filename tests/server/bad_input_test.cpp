// Bad input on the socket and in the routes: a 4xx answer or a closed connection, never a
// crash, a write, or a hang of the other clients.
#include <algorithm>
#include <fstream>
#include <random>
#include <thread>

#include "raw_socket.h"
#include "store_fixture.h"

namespace emblem::server::testing {
namespace {
namespace json = boost::json;

// Runs a real server process on a SQLite store in a temporary folder. A test calls start(), which
// seeds counter A/B with 5, then sends its bad input and ends with expect_alive_and_unchanged().
// The seeded 5 is the tripwire: a refused increment that was carried out after all would show
// there as 6.
class BadInputTest : public ::testing::Test {
protected:
    BadInputTest() : store_(StoreKind::Sqlite, temp_.path()) {}

    // The request time of one second keeps the waits for a dropped connection short. A test that
    // passes its own settings replaces this whole string and must repeat the time if it relies on
    // it. The checks in here are EXPECT and not ASSERT, since ASSERT needs a function that returns
    // void; a failed start is therefore reported but does not end the test.
    ServerProcess& start(std::string settings = R"({"timeouts": {"request_seconds": 1}})",
                         std::vector<std::string> extra = {}) {
        server_ = std::make_unique<ServerProcess>(store_.address(), temp_.path(),
                                                  ServerOptions{settings, true, std::move(extra)});
        EXPECT_TRUE(server_->started()) << server_->log();
        auto client = server_->client();
        admin_call(client, "POST", "/v1/admin/counters/seed", R"({"paths": ["A/B"], "value": 5})");
        return *server_;
    }
    // Needs the counter that start() seeds, so a test that builds server_ itself cannot use it. It
    // opens a new client, which also shows that the server still takes connections after the bad
    // ones.
    void expect_alive_and_unchanged() {
        auto client = server_->client();
        EXPECT_EQ(call(client, "GET", "/healthz").status, 200);
        EXPECT_EQ(body_of(call(client, "GET", "/v1/counters/A/B")), (json::value{{"value", 5}}));
    }

    // The order of these three matters. The constructor hands temp_.path() to store_, so the
    // folder must be built first; on the way out the server goes first, then its store, then the
    // folder.
    TempFolder temp_;
    TestStore store_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(BadInputTest, GarbageOnTheSocketIsAnsweredWith400OrClosed) {
    auto& server = start();
    // A fixed seed gives the same noise on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    const std::string cases[] = {
        "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03",   // a TLS hello
        "GARBAGE\r\n\r\n",
        "GET\r\n\r\n",
        "GET / HTTP/9.9\r\n\r\n",
        "POST /v1/counters/A/B/increment HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
        "POST /v1/counters/A/B/increment HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\n",
        "POST /v1/counters/A/B/increment HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        std::string("GET /healthz HTTP/1.1\r\nHost: \0x\r\n\r\n", 34),
    };
    for (const auto& bytes : cases) {
        RawSocket socket(server.port());
        ASSERT_TRUE(socket.connected());
        socket.send(bytes);
        bool closed = false;
        // Three seconds are well past the request time of one, so an input that leaves the server
        // waiting for more is also closed within the wait.
        const std::string answer = socket.receive(std::chrono::seconds(3), &closed);
        EXPECT_TRUE(closed) << bytes;
        // A close without a word is as good as a 4xx. What fails is any other answer, a 200 or a
        // 500 for instance.
        EXPECT_TRUE(answer.empty() || answer.starts_with("HTTP/1.1 4")) << answer;
    }
    // Noise of 1 to 3000 bytes. It will hardly ever hold the end of a head, so here the server may
    // be waiting for more until its request time is up; the 1500 ms below cover that. Only the
    // answer is judged, not the close.
    for (int round = 0; round < 20; ++round) {
        std::string noise(1 + random() % 3000, '\0');
        for (char& c : noise) c = static_cast<char>(random());
        RawSocket socket(server.port());
        socket.send(noise);
        const std::string answer = socket.receive(std::chrono::milliseconds(1500));
        EXPECT_TRUE(answer.empty() || answer.starts_with("HTTP/1.1 4")) << answer.substr(0, 40);
    }
    expect_alive_and_unchanged();
}

// A body whose length cannot be known for sure must not be read as no body: what follows would
// run as a request of its own, unseen by whatever proxy passed the first. (A GET carried a hidden
// increment that way.) RFC 9112: in a request, a last coding other than chunked is answered 400
// and the connection closed; a coding the server does not know, before chunked, 501.
TEST_F(BadInputTest, ARequestWhoseBodyLengthIsUncertainIsRefusedAndTheConnectionClosed) {
    auto& server = start();
    // A complete request in itself, with a body of length 0. If the server took the outer request
    // to have no body, these bytes would be next in line: a second answer would come back and A/B
    // would go up by one.
    const std::string hidden = "POST /v1/counters/A/B/increment HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n";
    const std::string chunk = std::to_string(hidden.size()) + "\r\n" + hidden + "\r\n0\r\n\r\n";
    struct Case {
        const char* head;   // the request line and its fields, without the blank line
        std::string body;
        // Compared as a prefix of the answer. The version is the server's own, so the HTTP/1.0
        // case expects HTTP/1.1 here too.
        const char* status;
    };
    // Repeated fields count as one list in their order. "chunked" and then "identity" ends in
    // identity, so the end of the body is unknown: 400. "identity" and then "chunked" does end in
    // chunked, but with a coding before it that the server does not know: 501. In the case with
    // Content-Length: 3, a server that went by the length would read "abc" and then run the hidden
    // request.
    const Case cases[] = {
        {"GET /healthz HTTP/1.1\r\nTransfer-Encoding: identity", hidden, "HTTP/1.1 400"},
        {"GET /healthz HTTP/1.1\r\nTransfer-Encoding: gzip", hidden, "HTTP/1.1 400"},
        {"GET /healthz HTTP/1.1\r\nTransfer-Encoding: chunked, identity", hidden, "HTTP/1.1 400"},
        {"GET /healthz HTTP/1.1\r\nTransfer-Encoding:", hidden, "HTTP/1.1 400"},
        {"GET /healthz HTTP/1.1\r\nTransfer-Encoding: chunked;x=1", hidden, "HTTP/1.1 400"},
        {"GET /healthz HTTP/1.1\r\nTransfer-Encoding: gzip\r\nContent-Length: 3", "abc" + hidden, "HTTP/1.1 400"},
        {"GET /healthz HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: identity", hidden, "HTTP/1.1 400"},
        {"GET /healthz HTTP/1.1\r\nTransfer-Encoding: chunked, chunked", chunk, "HTTP/1.1 400"},
        {"GET /healthz HTTP/1.0\r\nTransfer-Encoding: chunked", chunk, "HTTP/1.1 400"},
        {"GET /healthz HTTP/1.1\r\nTransfer-Encoding: gzip, chunked", chunk, "HTTP/1.1 501"},
        {"GET /healthz HTTP/1.1\r\nTransfer-Encoding: identity\r\nTransfer-Encoding: chunked", chunk, "HTTP/1.1 501"},
    };
    for (const auto& item : cases) {
        RawSocket socket(server.port());
        ASSERT_TRUE(socket.connected());
        // The head comes without its line end, so that a case can stop right after
        // "Transfer-Encoding:" and send an empty value. Host and the blank line are added here.
        socket.send(std::string(item.head) + "\r\nHost: x\r\n\r\n" + item.body);
        bool closed = false;
        const std::string answer = socket.receive(std::chrono::seconds(5), &closed);
        EXPECT_TRUE(answer.starts_with(item.status)) << item.head << "\n" << answer;
        // The search starts at 1 to step over the status line of the first answer at 0. Another
        // match means that the hidden request was answered as well.
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << item.head << ": a second answer\n" << answer;
        EXPECT_TRUE(closed) << item.head;
    }
    // A chunked body, the one coding a request may have, is still read.
    RawSocket socket(server.port());
    // Coding names ignore case, hence the capital C. The body is one chunk of two bytes, "{}", and
    // the chunk of size 0 that ends it.
    socket.send(
        "POST /v1/counters/A/B/increment HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked\r\n\r\n"
        "2\r\n{}\r\n0\r\n\r\n");
    const std::string answer = socket.receive_answer(std::chrono::seconds(5));
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    // 6 is the seeded 5 and this one increment. It also vouches for the cases above: had a hidden
    // increment run in one of them, the value would be 7 or more.
    EXPECT_NE(answer.find("\"value\":6"), std::string::npos) << answer;
    auto client = server.client();
    // Puts back the 5 that expect_alive_and_unchanged() looks for, after the one increment that
    // was meant to count.
    admin_call(client, "PUT", "/v1/admin/counters/A/B", R"({"value": 5})");
    expect_alive_and_unchanged();
}

TEST_F(BadInputTest, HugeHeadersAndBodiesAreRefusedBeforeTheyArrive) {
    auto& server = start();
    {
        RawSocket socket(server.port());
        // Announces 100,000,000 bytes and sends none of them, so the 413 can only come from the
        // head.
        socket.send("POST /v1/login HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n");
        const std::string answer = socket.receive(std::chrono::seconds(3));
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer;
        EXPECT_NE(answer.find("payload_too_large"), std::string::npos);
    }
    {
        RawSocket socket(server.port());
        socket.send("GET /healthz HTTP/1.1\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n");
        const std::string answer = socket.receive(std::chrono::seconds(3));
        // No answer is accepted too: closing a TCP connection with unread bytes can reset it, and
        // an answer already sent is then lost to the client.
        EXPECT_TRUE(answer.empty() || answer.starts_with("HTTP/1.1 431")) << answer.substr(0, 40);
    }
    {
        RawSocket socket(server.port());
        std::string chunked = "POST /v1/counters/A/B/increment HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
        // The size 1000 is hexadecimal, 4096 bytes, so 20 chunks make 81,920. No length is
        // announced and the closing chunk is never sent: the server has to count as it reads and
        // refuse on the way, not at the end of the body.
        for (int i = 0; i < 20; ++i) chunked += "1000\r\n" + std::string(4096, 'x') + "\r\n";
        socket.send(chunked);
        const std::string answer = socket.receive(std::chrono::seconds(3));
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer.substr(0, 40);
    }
    expect_alive_and_unchanged();
}

TEST_F(BadInputTest, ASlowClientHangsNobodyAndIsDroppedAfterTheRequestTime) {
    auto& server = start();
    RawSocket slow(server.port());
    ASSERT_TRUE(slow.connected());
    std::atomic<bool> done{false};
    // About 90 bytes at 100 ms apiece would take some nine seconds. Since a byte keeps arriving, a
    // limit on silence alone would never end this request; the limit has to cover the request as a
    // whole.
    std::thread dribble([&] {
        // One byte at a time, a request that never ends.
        const std::string request =
            "POST /v1/counters/A/B/increment HTTP/1.1\r\nHost: x\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
        for (std::size_t i = 0; i < request.size() && !done; ++i) {
            slow.send(request.substr(i, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    auto client = server.client();
    // These calls run while the slow request is still coming in, so a server that waited on that
    // one connection would fail here.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(call(client, "GET", "/healthz").status, 200);
    bool closed = false;
    slow.receive(std::chrono::seconds(5), &closed);
    EXPECT_TRUE(closed) << "the server kept a request that took longer than its request time";
    // Ends the dribble early. The thread holds slow and done by reference, so the join has to come
    // before either goes away.
    done = true;
    dribble.join();
    // Many idle connections do not stop the others either.
    std::vector<std::unique_ptr<RawSocket>> idle;
    // Held in the vector so that this side keeps them open during the calls below. They send
    // nothing.
    for (int i = 0; i < 300; ++i) idle.push_back(std::make_unique<RawSocket>(server.port()));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(call(client, "GET", "/healthz").status, 200);
    expect_alive_and_unchanged();
}

// More connections than the process may open files: the server takes no more than fit, says
// so once, and serves again as soon as connections close. (It used to retry its accept at once
// and for ever: a core at full load and millions of log lines a minute.)
TEST_F(BadInputTest, MoreConnectionsThanTheProcessMayOpenFilesAreRefusedWithoutASpin) {
    // Built here and not by start(), which has no way to pass the prlimit command. max_connections
    // is set far above 256, so that the limit on open files is the one that is reached.
    server_ = std::make_unique<ServerProcess>(
        store_.address(), temp_.path(),
        ServerOptions{R"({"timeouts": {"request_seconds": 1}, "max_connections": 20000})",
                      true,
                      {},
                      {"prlimit", "--nofile=256:256"}});
    ASSERT_TRUE(server_->started()) << server_->log();
    std::vector<std::unique_ptr<RawSocket>> idle;
    for (int i = 0; i < 400; ++i) idle.push_back(std::make_unique<RawSocket>(server_->port()));
    // Time for the server to run into its limit, and for a loop of retries, if there were one, to
    // fill the log counted below.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    {
        RawSocket late(server_->port());
        late.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
        bool closed = false;
        const std::string answer = late.receive(std::chrono::seconds(3), &closed);
        EXPECT_TRUE(closed && answer.empty()) << "a connection past the limit is closed at once: " << answer;
    }
    // Closing this side lets the server free its descriptors; the short sleep gives it time to
    // notice before the next client connects.
    idle.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto client = server_->client();
    EXPECT_EQ(call(client, "GET", "/healthz").status, 200);
    const std::string log = server_->log();
    // Counts the whole log from the start of the server, so the bound of 10 leaves room for a few
    // ordinary lines but not for one line per refused connection.
    const auto lines = std::count(log.begin(), log.end(), '\n');
    EXPECT_LT(lines, 10) << log.substr(0, 2000);
    EXPECT_NE(log.find("connections at once"), std::string::npos) << log.substr(0, 2000);
}

TEST_F(BadInputTest, UnknownRoutesWrongMethodsAndPathTricksGet4xx) {
    std::filesystem::create_directories(temp_.path() / "web" / "assets");
    std::ofstream(temp_.path() / "web" / "index.html") << "<html>game</html>";
    std::ofstream(temp_.path() / "web" / "assets" / "game.wasm") << "wasm";
    std::ofstream(temp_.path() / "web" / ".secret") << "hidden";
    // Lies beside the web folder, one step above it. Its text, like that of .secret, is the marker
    // that the loop below looks for in the answers.
    std::ofstream(temp_.path() / "outside.txt") << "outside";
    // Two links with ordinary names, each testing a different rule: this one leads out of the web
    // folder, the next stays inside it but leads to a hidden file. A check of the requested name
    // alone would pass both.
    std::filesystem::create_symlink(temp_.path() / "outside.txt", temp_.path() / "web" / "link.txt");
    std::filesystem::create_symlink(temp_.path() / "web" / ".secret", temp_.path() / "web" / "tohidden.txt");
    // The settings repeat the default, because the extra arguments can only be given after them.
    auto& server = start(R"({"timeouts": {"request_seconds": 1}})", {"--web", (temp_.path() / "web").string()});
    auto client = server.client();

    auto index = call(client, "GET", "/");
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.body, "<html>game</html>");
    EXPECT_EQ(index.headers["content-type"], "text/html; charset=utf-8");
    auto wasm = call(client, "GET", "/assets/game.wasm");
    EXPECT_EQ(wasm.headers["content-type"], "application/wasm");
    // The file holds the four bytes "wasm"; HEAD must give the length that GET would have.
    EXPECT_EQ(call(client, "HEAD", "/assets/game.wasm").headers["content-length"], "4");
    // The web files say what a page may load, and keep the address of the page to themselves.
    EXPECT_NE(index.headers["content-security-policy"].find("script-src 'self' 'wasm-unsafe-eval'"), std::string::npos);
    EXPECT_EQ(index.headers["referrer-policy"], "no-referrer");

    struct Case {
        const char* method;
        const char* target;
        int status;
    };
    // From /assets/ two steps up reach the folder of outside.txt, so those targets would find a
    // real file if the escapes were decoded and followed. /v1/admin/../counters/A/B must give 401:
    // resolved to /v1/counters/A/B, it would be answered 200 with the counter.
    const Case cases[] = {
        {"GET", "/nowhere", 404},
        {"GET", "/v1/nowhere", 404},
        {"GET", "/v1/login", 405},
        {"DELETE", "/v1/counters/A/B", 405},
        {"PUT", "/v1/counters/A/B/increment", 405},
        {"POST", "/v1/counters/A/B", 404},
        {"POST", "/healthz", 405},
        {"GET", "/../outside.txt", 404},
        {"GET", "/%2e%2e/outside.txt", 404},
        {"GET", "/assets/%2e%2e/%2e%2e/outside.txt", 404},
        {"GET", "/link.txt", 404},
        {"GET", "/.secret", 404},
        {"GET", "/tohidden.txt", 404},
        {"GET", "/assets/..%2f..%2foutside.txt", 404},
        {"GET", "/index.html%00.png", 404},
        {"GET", "/lb/x/pipe-get", 404},
        {"GET", "/v1/admin/../counters/A/B", 401},
        {"POST", "/v1/ads/events", 400},
        {"GET", "/v1/ads/a%20b?format=banner", 400},
    };
    for (const auto& item : cases) {
        const auto answer = call(client, item.method, item.target);
        EXPECT_EQ(answer.status, item.status) << item.method << " " << item.target << " " << answer.body;
        // Some targets hold these words themselves, such as /tohidden.txt, so an error body that
        // repeated the target would fail here as well as one that leaked a file.
        EXPECT_EQ(answer.body.find("outside"), std::string::npos);
        EXPECT_EQ(answer.body.find("hidden"), std::string::npos);
        // The header has to be on refusals too, not just on the files that are served.
        EXPECT_EQ(answer.headers.at("x-content-type-options"), "nosniff") << item.target;
    }
    expect_alive_and_unchanged();
}

}   // namespace
}   // namespace emblem::server::testing
