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

}   // namespace
}   // namespace emblem::server::testing
