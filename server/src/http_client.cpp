/*
 * Sends HTTP requests one at a time and blocks until each is answered, by running Beast's
 * asynchronous operations on a private io_context. The address is split once into host, port and
 * path prefix, which later requests reuse. The connection opens on the first request and stays
 * open for the next ones until an error or the server's answer ends it. Since the stream and read
 * buffer are shared between calls, calls on one client must not overlap.
 */
#include "http_client.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace emblem::server {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// Held through a pointer so that the client can move although an io_context cannot. The stream is
// declared after the context it uses, and so is destroyed before it.
struct HttpClient::Connection {
    net::io_context context;
    std::optional<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
};

engine::Result<HttpClient> HttpClient::try_make(const std::string& base_url) {
    if (!base_url.starts_with("http://")) return engine::Error{"the server address must start with http://"};
    std::string rest = base_url.substr(7);
    HttpClient client;
    const auto slash = rest.find('/');
    if (slash != std::string::npos) {
        client.prefix_ = rest.substr(slash);
        rest = rest.substr(0, slash);
        while (!client.prefix_.empty() && client.prefix_.back() == '/') client.prefix_.pop_back();
    }
    const auto colon = rest.rfind(':');
    // A colon with a "]" after it belongs to an IPv6 address, not to a port: "[::1]" keeps port
    // 80, while "[::1]:81" is split at its last colon.
    if (colon != std::string::npos && rest.find(']', colon) == std::string::npos) {
        client.host_ = rest.substr(0, colon);
        client.port_ = rest.substr(colon + 1);
    } else {
        client.host_ = rest;
        client.port_ = "80";
    }
    // The resolver takes an IPv6 address without its brackets.
    if (client.host_.size() >= 2 && client.host_.front() == '[')
        client.host_ = client.host_.substr(1, client.host_.size() - 2);
    if (client.host_.empty()) return engine::Error{"the server address has no host"};
    client.connection_ = std::make_unique<Connection>();
    return client;
}

// Defaulted here, where Connection is a complete type, as unique_ptr needs that to delete it. A
// moved-from client has no connection, and request must not be called on it.
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

engine::Result<HttpAnswer> HttpClient::request(const std::string& method, const std::string& target,
                                               const std::string& body,
                                               const std::vector<std::pair<std::string, std::string>>& headers,
                                               std::chrono::milliseconds timeout) {
    http::request<http::string_body> message{http::string_to_verb(method), prefix_ + target, 11};
    message.set(http::field::host, host_);
    message.set(http::field::user_agent, "emblem-admin");
    for (const auto& [name, value] : headers) message.set(name, value);
    if (!body.empty() || method == "POST" || method == "PUT") {
        message.body() = body;
        if (!body.empty()) message.set(http::field::content_type, "application/json");
    }
    // Works out Content-Length from the body, so it must follow the body's assignment.
    message.prepare_payload();
    message.keep_alive(true);

    // A kept-alive connection the server has closed fails on first use: try once more anew.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Connection& connection = *connection_;
        beast::error_code error;
        // Decides whether a failure may be retried: only a connection left over from an earlier
        // request can have gone stale.
        const bool fresh = !connection.stream;
        if (fresh) {
            net::ip::tcp::resolver resolver(connection.context);
            const auto endpoints = resolver.resolve(host_, port_, error);
            if (error) return engine::Error{"cannot resolve " + host_ + ": " + error.message()};
            connection.stream.emplace(connection.context);
            connection.stream->expires_after(timeout);
            // The asynchronous form is used because tcp_stream's time limit does not apply to
            // blocking calls. The handler may capture the local error by reference, since run()
            // returns only after it has been called.
            connection.stream->async_connect(endpoints, [&error](beast::error_code result, auto) { error = result; });
            // A context whose run() has returned for lack of work stays stopped, so without
            // restart the next run() would return at once and do nothing.
            connection.context.restart();
            connection.context.run();
            if (error) {
                connection.stream.reset();
                return engine::Error{"cannot connect to " + host_ + ":" + port_ + ": " + error.message()};
            }
        }
        // Sets a new limit that the write and the read share, replacing the one used for
        // connecting.
        connection.stream->expires_after(timeout);
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        parser.skip(method == "HEAD");   // the answer to HEAD has a length but no body
        http::async_write(*connection.stream, message,
                          [&error](beast::error_code result, std::size_t) { error = result; });
        connection.context.restart();
        connection.context.run();
        if (!error) {
            http::async_read(*connection.stream, connection.buffer, parser,
                             [&error](beast::error_code result, std::size_t) { error = result; });
            connection.context.restart();
            connection.context.run();
        }
        if (error) {
            connection.stream.reset();
            connection.buffer.clear();
            // The stream was reset above, so the second attempt connects anew and its failure is
            // final. A timeout is not retried, as that would make the caller wait the whole time
            // again.
            if (!fresh && error != beast::error::timeout) continue;
            return engine::Error{"no answer from " + host_ + ":" + port_ + ": " + error.message()};
        }
        auto response = parser.release();
        HttpAnswer answer;
        answer.status = static_cast<int>(response.result_int());
        answer.body = std::move(response.body());
        for (const auto& field : response) {
            std::string name(field.name_string());
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Assignment means that when a header is repeated, the last value is the one kept.
            answer.headers[name] = std::string(field.value());
        }
        // When the answer rules out reuse, dropping the stream makes the next request connect
        // afresh, and clearing the buffer keeps old bytes out of its answer.
        if (!response.keep_alive()) {
            connection.stream.reset();
            connection.buffer.clear();
        }
        return answer;
    }
    return engine::Error{"no answer from " + host_ + ":" + port_};
}

}   // namespace emblem::server
