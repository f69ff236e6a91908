// The libcurl back end: what a real server's answers become, on loopback.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/http_curl.h"

namespace {

using engine::http::Outcome;

// A listening socket on a free loopback port, chosen by the kernel.
int ListenOnLoopback(int& port) {
    // The port in the zeroed address stays 0, which asks the kernel for any free port, so test
    // runs side by side do not collide.
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listening, 4);
    // getsockname reads this as the size of the buffer and then reports the bound address, the
    // only place where the chosen port can be learned.
    socklen_t length = sizeof address;
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    // The socket is already listening, so a client may connect before the server thread reaches
    // accept; the connection waits in the backlog.
    return listening;
}

// Answers every connection with `reply`, after reading the request's head and body; keeps the
// last request it read.
class CannedServer {
public:
    explicit CannedServer(std::string reply) : reply_(std::move(reply)) {
        socket_ = ListenOnLoopback(port_);
        // Started last in the constructor body: serve needs socket_, and stop_, mutex_ and last_
        // are declared after thread_, so they exist only once the body runs.
        thread_ = std::thread([this] { serve(); });
    }
    ~CannedServer() {
        stop_ = true;
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
        // The shutdown wakes a blocked accept, which ends serve. The join must come before the
        // members go, since serve uses them and destroying a joinable std::thread terminates the
        // program.
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string last_request() {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    void serve() {
        while (!stop_) {
            // Each connection carries one request and is closed after its reply, so a client has
            // to connect again for the next one.
            const int client = ::accept(socket_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            // npos means that the full length is not known yet; it is worked out once, when the
            // blank line ending the head has arrived.
            std::size_t wanted = std::string::npos;
            while (true) {
                // TCP keeps no message borders, so a request may arrive in pieces cut anywhere,
                // even inside the blank line. That is why the whole collected text is searched
                // after each read.
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
                const auto head_end = request.find("\r\n\r\n");
                if (head_end == std::string::npos) continue;
                if (wanted == std::string::npos) {
                    const auto length_at = request.find("Content-Length: ");
                    const std::size_t body =
                        length_at == std::string::npos ? 0 : std::stoul(request.substr(length_at + 16));
                    // The 4 is the blank line's own length. With the head ending at offset 100 and
                    // a body of 2 bytes, reading goes on until 106 bytes are in.
                    wanted = head_end + 4 + body;
                }
                if (request.size() >= wanted) break;
            }
            {
                // Stored before the reply is sent, so a client that has its answer finds its own
                // request in last_request().
                std::lock_guard lock(mutex_);
                last_ = request;
            }
            ::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    std::string reply_;
    int socket_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string last_;
};

// Keeps connections alive and answers GET requests; reads a POST whole and then closes the
// connection without an answer, as a network that loses the answer of a request the server
// has taken does. Counts the POST requests it read.
class AnswerLosingServer {
public:
    AnswerLosingServer() {
        socket_ = ListenOnLoopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~AnswerLosingServer() {
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
        // serve joins every connection thread before it returns, and such a thread ends only when
        // its client closes, the read fails or a POST arrives. The back end must therefore be
        // destroyed before this server, which declaring it later in the test ensures.
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int posts() const { return posts_; }

private:
    // One thread per connection: the game's next request may come on a connection of its own
    // while a kept-alive one waits.
    void serve() {
        while (true) {
            const int client = ::accept(socket_, nullptr, nullptr);
            if (client < 0) break;
            // The socket is captured by value because each turn of the loop has its own. Only the
            // serve thread touches connections_, so the vector needs no lock.
            connections_.emplace_back([this, client] { converse(client); });
        }
        for (auto& connection : connections_) connection.join();
    }

    void converse(int client) {
        std::string buffer;
        char chunk[4096];
        while (true) {
            std::size_t head_end;
            // Bytes left over from the previous request are searched before anything is read, so a
            // request that already arrived is not waited for. If the peer closes first, head_end
            // stays npos and the conversation ends below.
            while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
                if (got <= 0) break;
                buffer.append(chunk, static_cast<std::size_t>(got));
            }
            if (head_end == std::string::npos) break;
            const auto length_at = buffer.find("Content-Length: ");
            // A Content-Length found beyond this head belongs to later bytes, such as a following
            // request, and must not set the length of this one.
            const std::size_t body =
                length_at == std::string::npos || length_at > head_end ? 0 : std::stoul(buffer.substr(length_at + 16));
            while (buffer.size() < head_end + 4 + body) {
                const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
                if (got <= 0) break;
                buffer.append(chunk, static_cast<std::size_t>(got));
            }
            // Searching backwards from position 0 can match only at the very start, so this tests
            // the prefix. It has to run before the erase removes the request.
            const bool post = buffer.rfind("POST ", 0) == 0;
            buffer.erase(0, head_end + 4 + body);
            if (post) {
                // Counted before the connection closes, so the test sees the request in posts()
                // once its transfer has failed.
                ++posts_;
                break;
            }
            // The Content-Length tells the client where the answer ends without a close, which
            // lets it reuse the connection.
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        ::close(client);
    }

    int socket_ = -1;
    int port_ = 0;
    // Atomic because the connection threads raise it while the test thread reads it.
    std::atomic<int> posts_{0};
    std::vector<std::thread> connections_;
    std::thread thread_;
};

std::shared_ptr<engine::http::Transfer> Fetch(engine::http::Backend& backend, engine::http::Request request) {
    auto transfer = std::make_shared<engine::http::Transfer>(std::move(request));
    backend.start(transfer);
    // A transfer that never finishes is returned unfinished after 20 seconds, so the caller's
    // outcome check fails instead of the test hanging.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!transfer->done() && std::chrono::steady_clock::now() < give_up) {
        backend.poll(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return transfer;
}

std::unique_ptr<engine::http::Backend> MakeBackend() {
    auto backend = engine::http::try_make_curl_backend();
    // ASSERT_TRUE cannot be used here, because it returns without a value and this function has to
    // return one.
    EXPECT_TRUE(backend.ok());
    return backend.release();
}

TEST(CurlBackend, APostCarriesItsHeadersAndBodyAndItsAnswerComesBack) {
    CannedServer server(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nRetry-After: 7\r\nContent-Length: "
        "11\r\n\r\n{\"value\":4}");
    auto backend = MakeBackend();
    auto transfer = Fetch(*backend, {engine::http::Method::Post,
                                     server.url("/v1/counters/A/increment"),
                                     {{"User-Agent", "emblem/0.1"}, {"Content-Type", "application/json"}},
                                     "{}"});
    ASSERT_EQ(transfer->outcome(), Outcome::Success) << transfer->error();
    EXPECT_EQ(transfer->status(), 200);
    EXPECT_EQ(transfer->text(), "{\"value\":4}");
    // The server wrote Retry-After, so this also shows that header names are matched without
    // regard to case.
    EXPECT_EQ(transfer->header("retry-after"), "7");
    const std::string seen = server.last_request();
    EXPECT_EQ(seen.rfind("POST /v1/counters/A/increment HTTP/1.1\r\n", 0), 0u) << seen;
    EXPECT_NE(seen.find("User-Agent: emblem/0.1\r\n"), std::string::npos);
    EXPECT_EQ(seen.substr(seen.size() - 2), "{}");
}

TEST(CurlBackend, ABoardRequestCarriesNoUserAgentOfItsOwn) {
    CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    auto backend = MakeBackend();
    auto transfer = Fetch(*backend, {engine::http::Method::Get, server.url("/lb/x/pipe-get/Temps"), {}, {}});
    ASSERT_EQ(transfer->outcome(), Outcome::Success) << transfer->error();
    EXPECT_EQ(server.last_request().find("User-Agent"), std::string::npos) << server.last_request();
}

TEST(CurlBackend, AnswersThatCannotBeUsedComeBackAsTheirKind) {
    {
        // The error holds the status line while text() keeps the 20-byte body, so a caller can
        // still read the server's own reason.
        CannedServer server("HTTP/1.1 403 Forbidden\r\nContent-Length: 20\r\n\r\nERROR: unknown board");
        auto backend = MakeBackend();
        auto transfer = Fetch(*backend, {engine::http::Method::Get, server.url("/lb/x/add-pipe/Temps/5"), {}, {}});
        EXPECT_EQ(transfer->outcome(), Outcome::ProtocolError);
        EXPECT_EQ(transfer->status(), 403);
        EXPECT_EQ(transfer->error(), "HTTP/1.1 403 Forbidden");
        EXPECT_EQ(transfer->text(), "ERROR: unknown board");
    }
    {
        // The body is 1048577 bytes, one more than 1 MiB (1048576), and is refused although the
        // status is 200 and the length is declared correctly.
        CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n" + std::string(1048577, 'x'));
        auto backend = MakeBackend();
        auto transfer = Fetch(*backend, {engine::http::Method::Get, server.url("/big"), {}, {}});
        EXPECT_EQ(transfer->outcome(), Outcome::DataProcessingError) << transfer->error();
    }
    {
        CannedServer server("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n");
        auto backend = MakeBackend();
        auto transfer = Fetch(*backend, {engine::http::Method::Get, server.url("/moved"), {}, {}});
        EXPECT_EQ(transfer->outcome(), Outcome::ProtocolError) << "redirects are not followed";
        EXPECT_EQ(transfer->status(), 302);
    }
}

// A POST whose answer is lost may have been taken (an increment, an open): it must not be
// sent again behind the game's back, which libcurl does for a request on a reused connection
// that fails before any answer.
TEST(CurlBackend, APostWhoseAnswerIsLostIsSentOnceAndFailsAsAConnectionError) {
    AnswerLosingServer server;
    auto backend = MakeBackend();
    // The first GET leaves a kept-alive connection behind, so that the POST can go out on a reused
    // one, the case in which libcurl would retry.
    auto warm = Fetch(*backend, {engine::http::Method::Get, server.url("/v1/counters/A"), {}, {}});
    ASSERT_EQ(warm->outcome(), Outcome::Success) << warm->error();
    auto increment = Fetch(*backend, {engine::http::Method::Post, server.url("/v1/counters/A/increment"), {}, ""});
    EXPECT_EQ(increment->outcome(), Outcome::ConnectionError);
    EXPECT_EQ(server.posts(), 1) << "the POST was sent again";
    // The lost answer must not spoil the back end: the server has closed that connection, and the
    // next request still succeeds.
    auto after = Fetch(*backend, {engine::http::Method::Get, server.url("/v1/counters/A"), {}, {}});
    EXPECT_EQ(after->outcome(), Outcome::Success) << after->error();
}

TEST(CurlBackend, ARefusedConnectionAndAnotherSchemeAreConnectionErrors) {
    int port = 0;
    {
        // The server lives only for this block, which yields a port number that nobody listens on
        // any more.
        CannedServer closed("");
        // The text before the port is 17 characters long: 7 for the scheme and its slashes, 9 for
        // the loopback address and 1 for the colon.
        port = std::stoi(closed.url("").substr(17));
    }
    auto backend = MakeBackend();
    auto refused =
        Fetch(*backend, {engine::http::Method::Get, "http://127.0.0.1:" + std::to_string(port) + "/", {}, {}});
    EXPECT_EQ(refused.get()->outcome(), Outcome::ConnectionError);
    EXPECT_FALSE(refused->error().empty());
    auto file = Fetch(*backend, {engine::http::Method::Get, "file:///etc/hostname", {}, {}});
    EXPECT_EQ(file->outcome(), Outcome::ConnectionError);
    // The empty text shows that nothing of the local file was read.
    EXPECT_TRUE(file->text().empty());
}

}   // namespace
