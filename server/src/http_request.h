#pragma once
// What the routes see of a request that Beast has parsed, and the limits it is parsed with.
// The sessions and the fuzzing of the routes build their requests the same way.
#include <cstddef>
#include <optional>
#include <string>

#include <boost/beast/http.hpp>

#include "http_types.h"

namespace emblem::server {

/// The largest request head (431 past it).
constexpr std::size_t kMaxHeaderBytes = 8 * 1024;

using ParsedRequest = boost::beast::http::request<boost::beast::http::string_body>;
using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

/// Sets the server's limits on a parser: the head and the body (see kMaxBodyBytes).
void limit_parser(RequestParser& parser);
/// The answer that refuses a request head whose body's length cannot be known for sure (a
/// Transfer-Encoding other than chunked alone, or one in an HTTP/1.0 request); nullopt when
/// the parser may read its body. The connection closes after the answer.
std::optional<Response> framing_refusal(const RequestParser::value_type::header_type& header);
/// The routes' view of a parsed request that came from `client_address`.
Request request_of(ParsedRequest&& message, std::string client_address);

/// Writes the head of `response` to `out` (cleared first), as the answer to a request of HTTP
/// `version` (10 or 11): the status line, Content-Length, Server, X-Content-Type-Options, the
/// Content-Type, the route's headers (a later one of the same name replaces an earlier one)
/// and Connection when the connection's fate needs saying. The body follows it as it is.
void write_head(std::string& out, const Response& response, unsigned version, std::size_t content_length,
                bool keep_alive);

}   // namespace emblem::server
