#include "http_request.h"

#include <algorithm>
#include <array>
#include <charconv>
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

void write_head(std::string& out, const Response& response, unsigned version, std::size_t content_length,
                bool keep_alive) {
    out.clear();
    out += "HTTP/";
    out += static_cast<char>('0' + version / 10 % 10);
    out += '.';
    out += static_cast<char>('0' + version % 10);
    out += ' ';
    std::array<char, 24> digits{};
    auto number = [&](std::size_t value) {
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
        out.append(digits.data(), end);
    };
    number(response.status);
    out += ' ';
    out += http::obsolete_reason(static_cast<http::status>(response.status));
    out += "\r\nContent-Length: ";
    number(content_length);
    out += "\r\nServer: emblem-server\r\nX-Content-Type-Options: nosniff\r\n";
    // NOTE: a route's header takes the place of any earlier one of its name, the fixed ones
    // included, and goes last: the answers have always been framed that way.
    auto replaced = [&](std::string_view name, std::size_t from) {
        for (std::size_t i = from; i < response.headers.size(); ++i)
            if (boost::beast::iequals(response.headers[i].first, name)) return true;
        return false;
    };
    if (replaced("Content-Length", 0) || replaced("Server", 0) || replaced("X-Content-Type-Options", 0)) {
        // Rare enough to take the long way: drop the fixed lines a route's header replaces.
        for (std::string_view name : {"Content-Length", "Server", "X-Content-Type-Options"}) {
            if (!replaced(name, 0)) continue;
            const std::string line = std::string(name) + ": ";
            const auto at = out.find("\r\n" + line);
            out.erase(at + 2, out.find("\r\n", at + 2) - at);
        }
    }
    if (!response.content_type.empty() && !replaced("Content-Type", 0)) {
        out += "Content-Type: ";
        out += response.content_type;
        out += "\r\n";
    }
    for (std::size_t i = 0; i < response.headers.size(); ++i) {
        const auto& [name, value] = response.headers[i];
        if (replaced(name, i + 1)) continue;
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    if (version >= 11 && !keep_alive) out += "Connection: close\r\n";
    else if (version < 11 && keep_alive) out += "Connection: keep-alive\r\n";
    out += "\r\n";
}

}   // namespace emblem::server
