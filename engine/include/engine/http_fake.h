#pragma once
// A scripted HTTP back end for tests: every request is answered by the first route that
// matches it (or by the fallback), after a delay in frame time, so a test of "answers after
// 30 s" runs in microseconds. A delay of kTimeoutSeconds or more ends as the time-out would.
//
//   auto fake = std::make_unique<engine::http::FakeBackend>();
//   fake->route(Method::Post, "http://s/v1/login", FakeAnswer::reply(200, R"({"player_id": "p"})"));
//   fake->route_prefix(Method::Get, "http://s/lb/", FakeAnswer::connection_error().after(3));
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/http.h"

namespace engine::http {

struct FakeAnswer {
    Outcome outcome = Outcome::Success;   // Success and ProtocolError follow `status`
    int status = 200;
    std::string body;
    std::string error;   // the error text of a failure ("" : a default one)
    double delay = 0;    // seconds of frame time before the answer arrives
    Headers headers;

    /// An answer with this status and body (2xx: success, else a protocol error).
    static FakeAnswer reply(int status, std::string body = {}) {
        FakeAnswer answer;
        answer.status = status;
        answer.body = std::move(body);
        return answer;
    }
    /// No answer: a refused connection.
    static FakeAnswer connection_error(std::string error = "connection refused") {
        FakeAnswer answer;
        answer.outcome = Outcome::ConnectionError;
        answer.error = std::move(error);
        return answer;
    }
    /// A server that never answers: the request times out.
    static FakeAnswer never() { return connection_error().after(std::numeric_limits<double>::infinity()); }
    /// The same answer, arriving `seconds` later.
    FakeAnswer after(double seconds) const {
        FakeAnswer answer = *this;
        answer.delay = seconds;
        return answer;
    }
};

class FakeBackend final : public Backend {
public:
    using Handler = std::function<FakeAnswer(const Request&)>;

    /// Requests with exactly this method and URL get `answer` (every time, until replaced).
    void route(Method method, std::string url, FakeAnswer answer);
    /// Requests whose URL starts with `prefix`.
    void route_prefix(Method method, std::string prefix, FakeAnswer answer);
    /// Requests no route matches; default: a connection error ("connection refused").
    void set_fallback(Handler handler) { fallback_ = std::move(handler); }
    /// A handler that decides per request (after the routes, before the fallback).
    void add_handler(Handler handler) { handlers_.push_back(std::move(handler)); }
    /// Forgets every route and handler.
    void clear_routes();

    /// Every request started so far, oldest first.
    const std::vector<Request>& requests() const { return requests_; }

    void start(const std::shared_ptr<Transfer>& transfer) override;
    void poll(double now) override;
    std::size_t in_flight() const override;

private:
    struct Route {
        Method method;
        std::string url;
        bool prefix;
        FakeAnswer answer;
    };
    struct Pending {
        std::weak_ptr<Transfer> transfer;
        FakeAnswer answer;
        double started = -1;   // set at the first poll after start
    };
    FakeAnswer answer_for(const Request& request) const;

    std::vector<Route> routes_;
    std::vector<Handler> handlers_;
    Handler fallback_;
    std::vector<Request> requests_;
    std::vector<Pending> pending_;
    double now_ = 0;
};

}   // namespace engine::http
