#pragma once
// A small blocking HTTP/1.1 client over one kept-alive connection, for emblem-admin and the
// tests. Plain http only (run the admin tool on the server's machine or through a tunnel).
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/result.h"

namespace emblem::server {

struct HttpAnswer {
    int status = 0;
    std::string body;
    std::map<std::string, std::string> headers;   // names in lower case
};

class HttpClient {
public:
    /// `base_url`: http://HOST:PORT, optionally with a path prefix.
    static engine::Result<HttpClient> try_make(const std::string& base_url);
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    /// Sends one request and waits for its answer (at most `timeout`).
    engine::Result<HttpAnswer> request(const std::string& method, const std::string& target,
                                       const std::string& body = {},
                                       const std::vector<std::pair<std::string, std::string>>& headers = {},
                                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    struct Connection;
    HttpClient() = default;
    std::string host_, port_, prefix_;
    std::unique_ptr<Connection> connection_;
};

}   // namespace emblem::server
