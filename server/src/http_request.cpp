#include "http_request.h"

#include "router.h"

namespace emblem::server {
namespace http = boost::beast::http;

namespace {

Method method_of(http::verb verb) {
    switch (verb) {
    case http::verb::get: return Method::Get;
    case http::verb::head: return Method::Head;
    case http::verb::post: return Method::Post;
    case http::verb::put: return Method::Put;
    case http::verb::delete_: return Method::Delete;
    case http::verb::options: return Method::Options;
    default: return Method::Other;
    }
}

}   // namespace

void limit_parser(RequestParser& parser) {
    parser.header_limit(kMaxHeaderBytes);
    parser.body_limit(kMaxBodyBytes);
}

Request request_of(ParsedRequest&& message, std::string client_address) {
    Request request;
    request.method = method_of(message.method());
    request.target = std::string(message.target());
    request.body = std::move(message.body());
    request.accept_encoding = std::string(message[http::field::accept_encoding]);
    request.if_none_match = std::string(message[http::field::if_none_match]);
    request.authorization = std::string(message[http::field::authorization]);
    request.origin = std::string(message[http::field::origin]);
    request.forwarded_for = std::string(message["X-Forwarded-For"]);
    request.client_address = std::move(client_address);
    return request;
}

}   // namespace emblem::server
