#pragma once
// The client of the game backend (docs/online.md): login with a custom identifier, player
// statistic updates and the title data, in JSON over the engine's HTTP service.
//
// Each call returns a task that the calling scene object starts; the task issues the request,
// waits for its answer and then calls exactly one of the two handlers, on the main thread:
//
//   start_task(backend.login_with_custom_id(device_id, true,
//       [this](const LoginResult& result) { OnSuccess(result); },
//       [this](const ServiceError& error) { OnError(error); }));
//
// The client keeps the session ticket of its login for the calls that follow; it must outlive
// the tasks it made.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/http.h"
#include "engine/result.h"
#include "engine/task.h"

namespace engine::game_backend {

/// Why a call did not succeed.
struct ServiceError {
    int status = 0;        // the answer's status; 0 when no answer came
    std::string code;      // the service's error code ("rate_limited", "unauthorized", ...)
    std::string message;   // what the service or the connection said
    /// "STATUS CODE: TEXT", or "connection: TEXT" when no answer came.
    std::string report() const;
};

struct LoginResult {
    std::string player_id;
    std::string session_ticket;
    bool newly_created = false;
};

struct StatisticUpdate {
    std::string name;
    std::int32_t value = 0;
};

struct UpdateStatisticsResult {
    std::int64_t updated = 0;
};

using TitleDataMap = std::map<std::string, std::string, std::less<>>;

struct TitleDataResult {
    /// The title's texts by key; nullopt when the answer holds no map at all.
    std::optional<TitleDataMap> data;
};

// The answers' bodies, read without trusting them (each is fuzzed): a body that is not what
// the service promises is an error that says what is wrong with it.
Result<LoginResult> parse_login_reply(std::string_view body);
Result<UpdateStatisticsResult> parse_statistics_reply(std::string_view body);
Result<TitleDataResult> parse_title_data_reply(std::string_view body);
/// The error of a finished request that did not succeed (or whose body could not be read).
ServiceError error_of(const http::Transfer& transfer);

/// The request bodies, as the service expects them (one line of JSON).
std::string login_body(std::string_view title_id, std::string_view custom_id, bool create_account);
std::string statistics_body(const std::vector<StatisticUpdate>& statistics);

class Client {
public:
    using ErrorHandler = std::function<void(const ServiceError&)>;

    /// `backend_url` without a trailing slash.
    Client(http::Http& http, std::string backend_url, std::string title_id);
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    /// POST /v1/login; on success the client keeps the session ticket.
    Task login_with_custom_id(std::string custom_id, bool create_account,
                              std::function<void(const LoginResult&)> on_success, ErrorHandler on_error);
    /// POST /v1/statistics with the session ticket. Before a login: the error handler runs
    /// at once ("not_logged_in") and nothing is sent.
    Task update_player_statistics(std::vector<StatisticUpdate> statistics,
                                  std::function<void(const UpdateStatisticsResult&)> on_success, ErrorHandler on_error);
    /// GET /v1/title-data with the session ticket (same rule before a login).
    Task get_title_data(std::function<void(const TitleDataResult&)> on_success, ErrorHandler on_error);

    bool logged_in() const { return !session_ticket_.empty(); }

private:
    http::Request authorised(http::Method method, std::string path, std::string body) const;

    http::Http& http_;
    std::string backend_url_;
    std::string title_id_;
    std::string session_ticket_;
};

}   // namespace engine::game_backend
