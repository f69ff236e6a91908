#pragma once
// A raw TCP connection to a test server, to send what no HTTP client would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace emblem::server::testing {

class RawSocket {
public:
    /// Connects to the loopback port from `source` (any 127.x.y.z address: another client).
    explicit RawSocket(int port, const char* source = nullptr) {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (source) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, source, &local.sin_addr);
            if (::bind(descriptor_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawSocket() { ::close(descriptor_); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool connected() const { return connected_; }
    void send(const std::string& bytes) { (void)::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Everything the server sends until it closes or `timeout` passes; `closed` tells which.
    std::string receive(std::chrono::milliseconds timeout, bool* closed = nullptr) {
        return receive_until(timeout, closed, [](const std::string&) { return false; });
    }
    // The first whole answer to a request without a body in its answer's framing: up to the
    // end of its head and then Content-Length bytes (or what came before the close or `timeout`).
    std::string receive_answer(std::chrono::milliseconds timeout, bool* closed = nullptr) {
        return receive_until(timeout, closed, [](const std::string& text) {
            const auto end = text.find("\r\n\r\n");
            if (end == std::string::npos) return false;
            std::string head = text.substr(0, end);
            std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
            const auto length = head.find("content-length:");
            const std::size_t body = length == std::string::npos ? 0 : std::stoul(head.substr(length + 15));
            return text.size() >= end + 4 + body;
        });
    }

    // What the server sends until `count` bytes have come, it closes, or `timeout` passes.
    std::string receive_bytes(std::size_t count, std::chrono::milliseconds timeout, bool* closed = nullptr) {
        return receive_until(timeout, closed, [count](const std::string& text) { return text.size() >= count; });
    }

private:
    template <typename Done>
    std::string receive_until(std::chrono::milliseconds timeout, bool* closed, Done done) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        if (closed) *closed = false;
        while (std::chrono::steady_clock::now() < deadline && !done(text)) {
            pollfd poll_entry{descriptor_, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (::poll(&poll_entry, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) continue;
            char buffer[4096];
            const auto count = ::recv(descriptor_, buffer, sizeof buffer, 0);
            if (count <= 0) {
                if (closed) *closed = true;
                break;
            }
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text;
    }

    int descriptor_ = -1;
    bool connected_ = false;
};

}   // namespace emblem::server::testing
