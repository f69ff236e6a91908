#include "router.h"

#include <algorithm>
#include <chrono>

#include <boost/asio/ip/address.hpp>

#include "crypto.h"
#include "logger.h"
#include "validate.h"

namespace emblem::server {
namespace json = boost::json;

std::int64_t unix_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t unix_milliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<json::object> parse_object(std::string_view body) {
    boost::system::error_code error;
    json::parse_options options;
    options.max_depth = 16;
    json::value value = json::parse(body, error, {}, options);
    if (error || !value.is_object()) return std::nullopt;
    return std::move(value.get_object());
}

std::optional<std::int32_t> json_int32(const json::value* value) {
    if (!value) return std::nullopt;
    if (value->is_int64()) {
        const auto number = value->get_int64();
        if (number >= INT32_MIN && number <= INT32_MAX) return static_cast<std::int32_t>(number);
    } else if (value->is_uint64()) {
        if (value->get_uint64() <= INT32_MAX) return static_cast<std::int32_t>(value->get_uint64());
    }
    return std::nullopt;
}

Response Router::json_answer(unsigned status, const json::value& body) {
    Response response;
    response.status = status;
    response.body = json::serialize(body);
    return response;
}

Response Router::error_answer(unsigned status, std::string_view code, std::string_view message) {
    return json_answer(status, json::object{{"error", code}, {"message", message}});
}

Response Router::text_answer(unsigned status, std::string text) {
    Response response;
    response.status = status;
    response.content_type = "text/plain; charset=utf-8";
    response.body = std::move(text);
    return response;
}

Response Router::unavailable() {
    Response response = error_answer(503, "unavailable", "the store cannot be reached; try again later");
    response.headers.emplace_back("Retry-After", "1");
    return response;
}

Router::Router(const Settings& settings, Store& store, Metrics& metrics)
    : settings_(settings),
      store_(store),
      metrics_(metrics),
      login_limiter_(settings.login_limit),
      increment_limiter_(settings.increment_limit) {
    if (settings.web_folder) web_.emplace(*settings.web_folder);
    reload(settings);
}

void Router::reload(const Settings& fresh) {
    auto live = std::make_shared<Live>();
    live->admin_key = fresh.admin_key;
    live->log_requests = fresh.log_requests;
    live->metrics_open_to_anyone = fresh.metrics_open_to == "anyone";
    log_requests_.store(fresh.log_requests, std::memory_order_relaxed);
    std::lock_guard lock(live_mutex_);
    live_ = std::move(live);
}

std::shared_ptr<const Router::Live> Router::live() const {
    std::lock_guard lock(live_mutex_);
    return live_;
}

bool Router::metrics_allowed(const Request& request, const Live& live) const {
    if (live.metrics_open_to_anyone) return true;
    // The client as the trusted proxies report it: a proxy on this machine does not make its
    // clients local.
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(client_of(request), error);
    if (!error && address.is_loopback()) return true;
    if (!error && address.is_v6() && address.to_v6().is_v4_mapped() &&
        boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()).is_loopback())
        return true;
    std::string_view header = request.authorization;
    const bool bearer = header.size() > 7 && (header.starts_with("Bearer ") || header.starts_with("bearer "));
    return bearer && !live.admin_key.empty() && constant_time_equal(header.substr(7), live.admin_key);
}

std::optional<std::string> Router::ticket_hash(const Request& request) {
    std::string_view header = request.authorization;
    if (header.size() < 7) return std::nullopt;
    std::string scheme(header.substr(0, 7));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "bearer ") return std::nullopt;
    std::string_view ticket = header.substr(7);
    // Tickets are 43 characters of URL-safe base64 (256 random bits).
    if (ticket.size() != 43) return std::nullopt;
    for (char c : ticket)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return std::nullopt;
    return sha256_hex(ticket);
}

std::string Router::client_of(const Request& request) const {
    if (request.forwarded_for.empty() || settings_.trusted_proxies.empty()) return request.client_address;
    if (std::find(settings_.trusted_proxies.begin(), settings_.trusted_proxies.end(), request.client_address) ==
        settings_.trusted_proxies.end())
        return request.client_address;
    // The proxy appends the address it saw last; earlier entries are the client's own word.
    std::string_view list = request.forwarded_for;
    const auto comma = list.rfind(',');
    std::string_view last = comma == std::string_view::npos ? list : list.substr(comma + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    return last.empty() || last.size() > 64 ? request.client_address : std::string(last);
}

bool Router::origin_allowed(const std::string& origin) const {
    return !origin.empty() && std::find(settings_.cors_origins.begin(), settings_.cors_origins.end(), origin) !=
                                  settings_.cors_origins.end();
}

void Router::handle(Request request, Reply reply) {
    const auto started = std::chrono::steady_clock::now();
    std::string_view target = request.target;
    const auto question = target.find('?');
    const std::string path(target.substr(0, question));
    const std::string query(question == std::string_view::npos ? std::string_view{} : target.substr(question + 1));
    auto route = std::make_shared<Route>(Route::Unknown);
    const bool cors = origin_allowed(request.origin) && !path.starts_with("/v1/admin/");
    Reply answer = [this, reply = std::move(reply), started, route, cors, origin = request.origin](Response response) {
        if (cors) {
            response.headers.emplace_back("Access-Control-Allow-Origin", origin);
            // One Vary header: a web file's answer already varies by its coding.
            const auto vary = std::find_if(response.headers.begin(), response.headers.end(),
                                           [](const auto& header) { return header.first == "Vary"; });
            if (vary != response.headers.end()) vary->second += ", Origin";
            else response.headers.emplace_back("Vary", "Origin");
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        metrics_.record(*route, response.status, seconds);
        if (response.status >= 500)
            server_errors_.happened(LogLevel::Warning, std::string("answered ") + std::to_string(response.status) +
                                                           " on " + route_name(*route));
        else if (log_requests_.load(std::memory_order_relaxed))
            log_info(std::string(route_name(*route)) + " " + std::to_string(response.status) + " " +
                     std::to_string(static_cast<int>(seconds * 1e6)) + " us");
        reply(std::move(response));
    };
    if (request.body.size() > kMaxBodyBytes)
        return answer(error_answer(413, "payload_too_large", "the body is over 64 KiB"));
    if (request.method == Method::Options) {
        if (!cors) return answer(error_answer(403, "forbidden", "this origin may not call the services"));
        Response response;
        response.status = 204;
        response.content_type.clear();
        response.headers = {{"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
                            {"Access-Control-Allow-Headers", "Authorization, Content-Type"},
                            {"Access-Control-Max-Age", "600"}};
        return answer(std::move(response));
    }
    dispatch(request, path, query, std::move(answer), *route);
}

namespace {

// What the web game's pages may load and run: their own files (the program needs
// 'wasm-unsafe-eval'), inline styles, pictures made in the page, and the services.
constexpr const char* kWebContentPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; media-src 'self' data: blob:; connect-src 'self' https:; worker-src 'self'; "
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'self'";

Response method_not_allowed(const char* allowed) {
    Response response = Router::error_answer(405, "method_not_allowed", std::string("use ") + allowed);
    response.headers.emplace_back("Allow", allowed);
    return response;
}

}   // namespace

void Router::dispatch(const Request& request, std::string_view path, std::string_view query, Reply reply,
                      Route& route) {
    const Method method = request.method;
    auto only = [&](Method wanted, const char* allowed) {
        if (method == wanted) return true;
        reply(method_not_allowed(allowed));
        return false;
    };
    if (path == "/healthz") {
        route = Route::Health;
        if (only(Method::Get, "GET")) reply(text_answer(200, "ok"));
        return;
    }
    if (path == "/metrics") {
        route = Route::Metrics;
        if (!only(Method::Get, "GET")) return;
        if (!metrics_allowed(request, *live()))
            return reply(
                error_answer(401, "unauthorized", "/metrics answers this machine only, or a call with the admin key"));
        Response response = text_answer(200, metrics_.render(store_.statistics()));
        response.content_type = "text/plain; version=0.0.4; charset=utf-8";
        return reply(std::move(response));
    }
    if (path == "/v1/login") {
        route = Route::Login;
        if (only(Method::Post, "POST")) login(request, std::move(reply));
        return;
    }
    if (path == "/v1/statistics") {
        route = Route::Statistics;
        if (only(Method::Post, "POST")) statistics(request, std::move(reply));
        return;
    }
    if (path == "/v1/title-data") {
        route = Route::TitleData;
        if (only(Method::Get, "GET")) title_data(request, std::move(reply));
        return;
    }
    if (path.starts_with("/v1/counters/")) return counter(request, path.substr(13), std::move(reply), route);
    if (path.starts_with("/lb/")) return board(request, path.substr(4), std::move(reply), route);
    if (path == "/v1/consent") {
        route = Route::Consent;
        if (only(Method::Get, "GET")) consent(query, std::move(reply));
        return;
    }
    if (path == "/v1/ads/events") {
        route = Route::AdEvent;
        if (only(Method::Post, "POST")) ad_event(request, std::move(reply));
        return;
    }
    if (path.starts_with("/v1/ads/")) {
        route = Route::AdRequest;
        if (only(Method::Get, "GET")) ad_request(path.substr(8), query, std::move(reply));
        return;
    }
    if (path.starts_with("/v1/admin/")) {
        route = Route::Admin;
        return admin(request, path.substr(10), std::move(reply));
    }
    if (web_ && !path.starts_with("/v1/") && (method == Method::Get || method == Method::Head)) {
        if (auto response = web_->serve(path, request.accept_encoding, request.if_none_match)) {
            route = Route::Static;
            response->headers.emplace_back("Content-Security-Policy", kWebContentPolicy);
            response->headers.emplace_back("Referrer-Policy", "no-referrer");
            if (settings_.web_cross_origin_isolation) {
                response->headers.emplace_back("Cross-Origin-Opener-Policy", "same-origin");
                response->headers.emplace_back("Cross-Origin-Embedder-Policy", "require-corp");
            }
            return reply(std::move(*response));
        }
    }
    reply(error_answer(404, "not_found", "no such route"));
}

}   // namespace emblem::server
