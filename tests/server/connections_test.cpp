// The server's connections: a stop with idle ones open, and the cap per client address.
#include <thread>

#include "raw_socket.h"
#include "store_fixture.h"

namespace emblem::server::testing {
namespace {
using namespace std::chrono_literals;

class ConnectionsTest : public ::testing::Test {
protected:
    ConnectionsTest() : store_(StoreKind::Sqlite, temp_.path()) {}

    std::unique_ptr<ServerProcess> start(const std::string& settings, std::vector<std::string> extra = {}) {
        auto server =
            std::make_unique<ServerProcess>(store_.address(), temp_.path(), ServerOptions{settings, true, extra});
        EXPECT_TRUE(server->started()) << server->log();
        return server;
    }
    // A connection that has been answered once and now waits, kept alive, for its next request.
    static std::unique_ptr<RawSocket> kept_alive(int port, const char* source = nullptr) {
        auto socket = std::make_unique<RawSocket>(port, source);
        socket->send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
        const std::string answer = socket->receive_answer(5s);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
        return socket;
    }

    // Whether a request from `source` on a new connection is answered 200 within `limit`.
    static bool served_within(int port, const char* source, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        do {
            RawSocket socket(port, source);
            socket.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
            if (socket.receive_answer(5s).starts_with("HTTP/1.1 200")) return true;
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    TempFolder temp_;
    TestStore store_;
};

// SIGTERM closes the idle connections and stops. (The stop held the sessions' lock while it
// dropped its hold on each one, and a session that went away then took the same lock in its
// destructor on the same thread: the server hung in about one stop in three.)
TEST_F(ConnectionsTest, ASigtermWithIdleKeptAliveConnectionsStopsAtOnce) {
    for (int round = 0; round < 12; ++round) {
        auto server = start(R"({"timeouts": {"shutdown_grace_seconds": 2}})", {"--threads", "4"});
        if (!server->started()) return;
        std::vector<std::unique_ptr<RawSocket>> idle;
        for (int i = 0; i < 8; ++i) idle.push_back(kept_alive(server->port()));
        ASSERT_EQ(server->terminate(20s), 0) << "round " << round << ": the stop hung\n" << server->log();
        for (auto& socket : idle) {
            bool closed = false;
            socket->receive(5s, &closed);
            EXPECT_TRUE(closed);
        }
    }
}

// One address past its cap gives up its longest idle connections, and the others are served
// although the connections it opened outnumber max_connections. (Idle connections from one
// address used to fill max_connections, and then every other client got no answer.)
TEST_F(ConnectionsTest, ManyIdleConnectionsFromOneAddressCrowdOutOnlyItsOwnIdleOnes) {
    auto server = start(R"({"max_connections": 12, "max_connections_per_address": 4})");
    std::vector<std::unique_ptr<RawSocket>> idle;
    for (int i = 0; i < 30; ++i) {
        idle.push_back(std::make_unique<RawSocket>(server->port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    for (int i = 0; i < 26; ++i) {
        bool closed = false;
        idle[i]->receive(10s, &closed);
        EXPECT_TRUE(closed) << "idle connection " << i << " of 30 is still open";
    }
    // The connections it gave up take a moment to go: wait for that, within a bound.
    for (int other = 2; other < 12; ++other) {
        const std::string address = "127.0.0." + std::to_string(other);
        EXPECT_TRUE(served_within(server->port(), address.c_str(), 10s)) << address;
    }
    // The newest four, the cap, are still there and answered.
    for (int i = 26; i < 30; ++i) {
        idle[i]->send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_TRUE(idle[i]->receive_answer(5s).starts_with("HTTP/1.1 200")) << "idle connection " << i;
    }
}

// At its cap with every connection busy, an address's new connection is closed at once; the
// requests under way finish, and other addresses are served.
TEST_F(ConnectionsTest, AnAddressWhoseConnectionsAreAllBusyHasItsNewOneClosed) {
    auto server = start(R"({"max_connections_per_address": 4, "timeouts": {"request_seconds": 30}})");
    {
        auto client = server->client();
        ASSERT_EQ(admin_call(client, "POST", "/v1/admin/counters/seed", R"({"paths": ["A/B"]})").status, 200);
    }
    std::vector<std::unique_ptr<RawSocket>> busy;
    for (int i = 0; i < 4; ++i) {
        busy.push_back(std::make_unique<RawSocket>(server->port()));
        // The head is read when the server asks for the body: the request is under way.
        busy.back()->send(
            "POST /v1/counters/A/B/increment HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n"
            "Expect: 100-continue\r\n\r\n");
        const std::string asked = busy.back()->receive_answer(5s);
        ASSERT_TRUE(asked.starts_with("HTTP/1.1 100")) << asked;
    }
    {
        RawSocket late(server->port());
        late.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
        bool closed = false;
        const std::string answer = late.receive(5s, &closed);
        EXPECT_TRUE(closed && answer.empty()) << answer;
    }
    kept_alive(server->port(), "127.0.0.2");
    for (auto& socket : busy) {
        socket->send("{}");
        EXPECT_TRUE(socket->receive_answer(5s).starts_with("HTTP/1.1 200"));
    }
}

TEST_F(ConnectionsTest, ATrustedProxyHasNoCap) {
    auto server = start(R"({"max_connections_per_address": 2, "trusted_proxies": ["127.0.0.1"]})");
    std::vector<std::unique_ptr<RawSocket>> open;
    for (int i = 0; i < 6; ++i) open.push_back(kept_alive(server->port()));
    for (auto& socket : open) {
        socket->send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_TRUE(socket->receive_answer(5s).starts_with("HTTP/1.1 200"));
    }
}

}   // namespace
}   // namespace emblem::server::testing
