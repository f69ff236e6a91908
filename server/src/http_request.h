#pragma once
// What the routes see of a request that Beast has parsed, and the limits it is parsed with.
// The sessions and the fuzzing of the routes build their requests the same way.
#include <cstddef>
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
/// The routes' view of a parsed request that came from `client_address`.
Request request_of(ParsedRequest&& message, std::string client_address);

}   // namespace emblem::server
