#include "http_request.h"

#include <algorithm>
#include <string_view>
#include <vector>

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

bool is_chunked(std::string_view coding) { return boost::beast::iequals(coding, "chunked"); }

}   // namespace

std::optional<Response> framing_refusal(const RequestParser::value_type::header_type& header) {
    // Every Transfer-Encoding line makes one list of codings, in order.
    std::vector<std::string_view> codings;
    bool present = false;
    const auto [first, last] = header.equal_range(http::field::transfer_encoding);
    for (auto field = first; field != last; ++field) {
        present = true;
        std::string_view rest = field->value();
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            std::string_view coding = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
            while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
            if (!coding.empty()) codings.push_back(coding);
        }
    }
    if (!present) return std::nullopt;
    auto refuse = [](unsigned status, std::string_view code, std::string_view message) {
        Response response = Router::error_answer(status, code, message);
        response.close = true;
        return response;
    };
    // NOTE: the parser takes a request without a chunked last coding for one without a body,
    // and one with another coding and a Content-Length as that length: either way the bytes
    // that follow would run as a request of their own.
    if (header.version() < 11)
        return refuse(400, "bad_request", "an HTTP/1.0 request may not have a Transfer-Encoding");
    if (codings.empty() || !is_chunked(codings.back()))
        return refuse(400, "bad_request", "the last transfer coding of a request must be chunked");
    codings.pop_back();
    if (std::any_of(codings.begin(), codings.end(), is_chunked))
        return refuse(400, "bad_request", "a body is chunked once only");
    if (!codings.empty()) return refuse(501, "not_implemented", "the only transfer coding understood is chunked");
    return std::nullopt;
}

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
    // NOTE: a proxy may add its own header line rather than extend the client's: the lines
    // make one list, in order, and the last entry is the one the nearest proxy wrote.
    const auto [first, last] = message.equal_range("X-Forwarded-For");
    for (auto field = first; field != last; ++field) {
        if (field != first) request.forwarded_for += ", ";
        request.forwarded_for += field->value();
    }
    request.client_address = std::move(client_address);
    return request;
}

}   // namespace emblem::server
