/*
 * Plays the server's part without a network, giving prepared answers on a clock that the caller
 * advances through poll. start records the request and picks its answer at once; poll finishes the
 * transfer when the answer's delay has passed. Routes must therefore be set before the request
 * starts, as later changes do not reach pending ones.
 */
#include "engine/http_fake.h"

#include <algorithm>

namespace engine::http {

void FakeBackend::route(Method method, std::string url, FakeAnswer answer) {
    routes_.insert(routes_.begin(), Route{method, std::move(url), false, std::move(answer)});
}

// Exact and prefix routes share one list, so a newer prefix also hides an older exact route that
// it covers.
void FakeBackend::route_prefix(Method method, std::string prefix, FakeAnswer answer) {
    routes_.insert(routes_.begin(), Route{method, std::move(prefix), true, std::move(answer)});
}

void FakeBackend::clear_routes() {
    routes_.clear();
    handlers_.clear();
}

FakeAnswer FakeBackend::answer_for(const Request& request) const {
    // Newer routes win: a test replaces an answer by routing the same address again.
    for (const Route& route : routes_) {
        if (route.method != request.method) continue;
        const bool match = route.prefix ? request.url.rfind(route.url, 0) == 0 : request.url == route.url;
        if (match) return route.answer;
    }
    for (const Handler& handler : handlers_) {
        // Handlers are asked in their stored order, and one that returns InProgress passes the
        // request on to the next.
        FakeAnswer answer = handler(request);
        if (answer.outcome != Outcome::InProgress) return answer;
    }
    if (fallback_) return fallback_(request);
    return FakeAnswer::connection_error();
}

void FakeBackend::start(const std::shared_ptr<Transfer>& transfer) {
    requests_.push_back(transfer->request());
    // now_ is the time of the last poll. After a poll at 3.0, an answer with delay 0.5 arrives at
    // the first poll at 3.5 or later; even a delay of 0 waits for a poll.
    pending_.push_back({transfer, answer_for(transfer->request()), now_});
}

void FakeBackend::poll(double now) {
    now_ = now;
    std::vector<Pending> still;
    for (Pending& pending : pending_) {
        auto transfer = pending.transfer.lock();
        if (!transfer) continue;   // released by the game: cancelled
        const FakeAnswer& answer = pending.answer;
        // An answer this slow is never delivered: the transfer stays pending until the limit, then
        // fails.
        if (answer.delay >= kTimeoutSeconds) {
            if (now - pending.started >= kTimeoutSeconds) {
                transfer->finish(Outcome::ConnectionError, 0, "timed out after 10 s", "");
            } else {
                still.push_back(std::move(pending));
            }
            continue;
        }
        if (now - pending.started < answer.delay) {
            still.push_back(std::move(pending));
            continue;
        }
        Outcome outcome = answer.outcome;
        std::string error = answer.error;
        if (outcome == Outcome::Success || outcome == Outcome::ProtocolError) {
            // The status decides between these two outcomes, whichever the answer named: a 404
            // marked Success ends as ProtocolError with the error "HTTP/1.1 404".
            outcome = answer.status >= 200 && answer.status < 300 ? Outcome::Success : Outcome::ProtocolError;
            if (outcome == Outcome::ProtocolError && error.empty()) error = "HTTP/1.1 " + std::to_string(answer.status);
        }
        if (outcome == Outcome::ConnectionError && error.empty()) error = "connection refused";
        // Without a connection there is no status or body, so any set in the answer are ignored.
        const int status = outcome == Outcome::ConnectionError ? 0 : answer.status;
        std::string body = outcome == Outcome::ConnectionError ? "" : answer.body;
        const std::size_t limit = transfer->request().expect == Expect::Picture ? kMaxPictureBytes : kMaxTextBytes;
        // The limit also applies to the bodies of error answers; a body of exactly the limit
        // passes.
        if (body.size() > limit) {
            outcome = Outcome::DataProcessingError;
            error = "the answer is larger than " + std::to_string(limit) + " bytes";
            body.clear();
        }
        transfer->finish(outcome, status, std::move(error), std::move(body), answer.headers);
    }
    pending_ = std::move(still);
}

std::size_t FakeBackend::in_flight() const {
    // Transfers the game has released stay in the list until the next poll, so they are left out
    // of the count.
    return std::count_if(pending_.begin(), pending_.end(), [](const Pending& p) { return !p.transfer.expired(); });
}

}   // namespace engine::http
