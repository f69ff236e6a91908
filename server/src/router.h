#pragma once
// The services' routes: one call per request, answered through `Reply` once the store has
// done its part. Every input is checked here before anything reaches the store.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json.hpp>

#include "address_limiter.h"
#include "http_types.h"
#include "logger.h"
#include "metrics.h"
#include "settings.h"
#include "static_files.h"
#include "store.h"

namespace emblem::server {

/// The largest request body, as the contract says (413 past it).
constexpr std::size_t kMaxBodyBytes = 64 * 1024;

class Router {
public:
    Router(const Settings& settings, Store& store, Metrics& metrics);

    void handle(Request request, Reply reply);
    /// Takes what can change while serving from freshly read settings (SIGHUP): the admin key,
    /// log_requests and metrics_open_to. Safe from any thread.
    void reload(const Settings& fresh);

    // Answers, shared by the route files.
    static Response json_answer(unsigned status, const boost::json::value& body);
    static Response error_answer(unsigned status, std::string_view code, std::string_view message);
    static Response text_answer(unsigned status, std::string text);
    static Response unavailable();

private:
    struct Context;   // what one request carries through its route

    void dispatch(const Request& request, std::string_view path, std::string_view query, Reply reply, Route& route);
    void login(const Request& request, Reply reply);
    void statistics(const Request& request, Reply reply);
    void title_data(const Request& request, Reply reply);
    void counter(const Request& request, std::string_view rest, Reply reply, Route& route);
    void board(const Request& request, std::string_view rest, Reply reply, Route& route);
    void consent(std::string_view query, Reply reply);
    void ad_request(std::string_view unit, std::string_view query, Reply reply);
    void ad_event(const Request& request, Reply reply);
    void admin(const Request& request, std::string_view rest, Reply reply);
    void admin_counters(const Request& request, std::string_view rest, Reply reply);
    void admin_ads(const Request& request, std::string_view rest, Reply reply);

    /// The ticket's hash from "Authorization: Bearer TICKET", or nullopt when absent or not
    /// a ticket this server could have made.
    static std::optional<std::string> ticket_hash(const Request& request);
    std::string client_of(const Request& request) const;
    bool origin_allowed(const std::string& origin) const;

    /// The settings that a reload may change, read by each request.
    struct Live {
        std::string admin_key;
        bool log_requests = false;
        bool metrics_open_to_anyone = false;
    };
    std::shared_ptr<const Live> live() const;
    bool metrics_allowed(const Request& request, const Live& live) const;

    const Settings& settings_;
    mutable std::mutex live_mutex_;
    std::shared_ptr<const Live> live_;
    // Live::log_requests as every answer asks it: without the lock and the shared count.
    std::atomic<bool> log_requests_{false};
    Store& store_;
    Metrics& metrics_;
    AddressLimiter login_limiter_;
    AddressLimiter increment_limiter_;
    std::optional<StaticFiles> web_;
    LogFlood server_errors_;   // 5xx answers: once, then once a minute with the count
};

/// Parses a JSON body that must be an object; nullopt for anything else.
std::optional<boost::json::object> parse_object(std::string_view body);
/// The int32 value of a JSON number that is an integer, else nullopt.
std::optional<std::int32_t> json_int32(const boost::json::value* value);
/// Seconds since 1970.
std::int64_t unix_seconds();
std::int64_t unix_milliseconds();

}   // namespace emblem::server
