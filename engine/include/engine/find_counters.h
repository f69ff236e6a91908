#pragma once
// The client of the shared find counters (docs/online.md): a tree of integers reached by
// paths such as "StatsLogos/LogoFindNiv03/7", read with GET and raised by exactly one with the
// service's atomic increment.
//
//   if (check_dependencies(http, url) == DependencyStatus::Available) database.emplace(http, url);
//   ValueRead read = database->root_reference().child(path).get_value_async();
//   co_await engine::find_counters::wait_for(read);
//   ReadResult result = read.result();
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/http.h"
#include "engine/result.h"
#include "engine/task.h"

namespace engine::find_counters {

/// Whether the counters can be used in this run.
enum class DependencyStatus {
    Available,
    UnavailableDisabled,   // no network: online play is off, or no HTTP back end installed
    UnavailableInvalid,    // the counters' address is not an http or https address
};
/// The status's name as it is logged ("Available", "UnavailableInvalid", ...).
std::string_view dependency_status_name(DependencyStatus status);
/// The check needs no request: a back end that reaches the network, and a web address.
DependencyStatus check_dependencies(const http::Http& http, std::string_view counters_url);

/// True for a path of 1 to 8 segments of 1 to 64 characters of A-Z a-z 0-9 _ -.
bool is_valid_path(std::string_view path);

/// What a read came to.
struct ReadResult {
    enum class Kind {
        Value,       // `value_text` is the stored value's decimal text
        Nothing,     // nothing is stored at the path
        Failed,      // no answer, or an error answer
        Malformed,   // an answer that is not what the service promises; `error` says why
    };
    Kind kind = Kind::Failed;
    std::string value_text;
    std::string error;
};
/// Reads the body of a successful read: {"value": V}.
ReadResult parse_value_reply(std::string_view body);

/// A read under way.
class ValueRead {
public:
    ValueRead(std::shared_ptr<http::Transfer> transfer, std::string path);
    bool is_completed() const;
    /// Once completed.
    ReadResult result() const;

private:
    std::shared_ptr<http::Transfer> transfer_;   // null: the path was refused before sending
    std::string path_;
};

/// Suspends until `read` is completed (tested once per frame, from the next frame on).
// NOTE: awaiting this instead of wait_until with a capturing lambda matters: GCC 12 destroys
// a lambda temporary of a co_await expression twice when the suspended task is dropped.
detail::WaitAwaiter wait_for(ValueRead read);

class Database;

/// A place in the tree.
class Reference {
public:
    Reference(const Database& database, std::string path) : database_(&database), path_(std::move(path)) {}
    /// The reference `path` below this one ("LogoFindNiv03/7" is two levels down).
    Reference child(std::string_view path) const;
    const std::string& path() const { return path_; }
    /// GET {counters_url}/v1/counters/PATH.
    ValueRead get_value_async() const;
    /// POST {counters_url}/v1/counters/PATH/increment: adds exactly 1 on the service. Keep the
    /// transfer until it is done (releasing it cancels); null for a path that cannot be sent.
    std::shared_ptr<http::Transfer> increment_async() const;

private:
    const Database* database_;
    std::string path_;
};

class Database {
public:
    /// `counters_url` without a trailing slash.
    Database(http::Http& http, std::string counters_url) : http_(http), counters_url_(std::move(counters_url)) {}
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Reference root_reference() const { return Reference(*this, ""); }

private:
    friend class Reference;
    http::Http& http_;
    std::string counters_url_;
};

}   // namespace engine::find_counters
