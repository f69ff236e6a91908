// The game backend's client: each call is one request and one answer, handled on the main
// thread by the task that issued it.
#include "engine/game_backend.h"

namespace engine::game_backend {

namespace {

ServiceError not_logged_in() {
    // As the service itself would answer a call without a ticket, but nothing is sent.
    return ServiceError{401, "not_logged_in", "log in before calling the game backend"};
}

// Calls one handler: the parsed answer, or the error (also when the body cannot be read).
template <typename Value, typename OnSuccess, typename OnError>
void deliver(const http::Transfer& transfer, Result<Value> (*parse)(std::string_view), const OnSuccess& on_success,
             const OnError& on_error) {
    // Anything but a success goes to error_of(), which tells a lost connection from an error
    // answer; the parser sees only bodies of successful answers.
    if (transfer.outcome() != http::Outcome::Success) {
        if (on_error) on_error(error_of(transfer));
        return;
    }
    auto parsed = parse(transfer.text());
    if (!parsed) {
        // For a success error_of() sets the status and the code "bad_reply" but no message, so the
        // parser's reason is added here.
        ServiceError error = error_of(transfer);
        error.message = parsed.error();
        if (on_error) on_error(error);
        return;
    }
    // Called without a test for an empty function: the callers below pass lambdas that test their
    // own handler.
    on_success(parsed.value());
}

}   // namespace

Client::Client(http::Http& http, std::string backend_url, std::string title_id)
    : http_(http), backend_url_(std::move(backend_url)), title_id_(std::move(title_id)) {}

// Puts the session ticket into the request as it stands, so callers check logged_in() first.
http::Request Client::authorised(http::Method method, std::string path, std::string body) const {
    http::Request request;
    request.method = method;
    request.url = backend_url_ + path;
    request.headers = {{"User-Agent", http_.user_agent()}, {"Authorization", "Bearer " + session_ticket_}};
    if (method != http::Method::Get) request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(body);
    return request;
}

// The parameters are taken by value because a coroutine keeps such copies across its suspension,
// while a reference could outlive its target. The client itself is not copied and must live until
// the task ends.
Task Client::login_with_custom_id(std::string custom_id, bool create_account,
                                  std::function<void(const LoginResult&)> on_success, ErrorHandler on_error) {
    http::Request request;
    request.method = http::Method::Post;
    request.url = backend_url_ + "/v1/login";
    request.headers = {{"User-Agent", http_.user_agent()}, {"Content-Type", "application/json"}};
    request.body = login_body(title_id_, custom_id, create_account);
    auto transfer = http_.start(std::move(request));
    co_await wait_for(transfer);
    // The lambda may capture by reference because deliver() calls it before returning, while the
    // coroutine's frame is still alive.
    deliver<LoginResult>(
        *transfer, parse_login_reply,
        [&](const LoginResult& result) {
            // Stored before the handler runs, so the handler can issue calls that need a login
            // straight away. A failed login does not come here and leaves an earlier ticket in
            // place.
            session_ticket_ = result.session_ticket;
            if (on_success) on_success(result);
        },
        on_error);
}

Task Client::update_player_statistics(std::vector<StatisticUpdate> statistics,
                                      std::function<void(const UpdateStatisticsResult&)> on_success,
                                      ErrorHandler on_error) {
    // This path ends without waiting for a transfer, and the handler gets the same kind of error
    // as for a refusal by the service.
    if (!logged_in()) {
        if (on_error) on_error(not_logged_in());
        co_return;
    }
    auto transfer = http_.start(authorised(http::Method::Post, "/v1/statistics", statistics_body(statistics)));
    co_await wait_for(transfer);
    deliver<UpdateStatisticsResult>(
        *transfer, parse_statistics_reply,
        [&](const UpdateStatisticsResult& result) {
            if (on_success) on_success(result);
        },
        on_error);
}

Task Client::get_title_data(std::function<void(const TitleDataResult&)> on_success, ErrorHandler on_error) {
    if (!logged_in()) {
        if (on_error) on_error(not_logged_in());
        co_return;
    }
    // The body stays empty, and authorised() adds no Content-Type to a GET.
    auto transfer = http_.start(authorised(http::Method::Get, "/v1/title-data", {}));
    co_await wait_for(transfer);
    deliver<TitleDataResult>(
        *transfer, parse_title_data_reply,
        [&](const TitleDataResult& result) {
            if (on_success) on_success(result);
        },
        on_error);
}

}   // namespace engine::game_backend
