#pragma once
// A request as the routes see it and the answer they give, free of the HTTP library, so that
// the routes can be driven directly (tests, fuzzing) as well as by the server.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace emblem::server {

enum class Method { Get, Head, Post, Put, Delete, Options, Other };

struct Request {
    Method method = Method::Get;
    std::string target;   // path and query, as sent
    std::string body;
    std::string accept_encoding;   // the Accept-Encoding header, "" when absent
    std::string if_none_match;     // the If-None-Match header, "" when absent

    std::string authorization;    // the Authorization header, "" when absent
    std::string origin;           // the Origin header, "" when absent
    std::string client_address;   // the peer of the connection
    std::string forwarded_for;    // every X-Forwarded-For line as one list, "" when absent
};

struct Response {
    unsigned status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    /// A static file to send as the body instead of `body` (GET of the web folder).
    std::optional<std::filesystem::path> file;
    /// Close the connection after this answer.
    bool close = false;
};

/// Delivers the answer; may be called from any thread, exactly once.
using Reply = std::function<void(Response)>;

}   // namespace emblem::server
