// The find counters' client: paths are checked before anything is sent, and answers are read
// without trusting them.
#include "engine/find_counters.h"

#include "json_reply.h"

namespace engine::find_counters {

namespace {

bool is_path_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

constexpr std::size_t kMaxSegments = 8;
constexpr std::size_t kMaxSegmentLength = 64;

}   // namespace

std::string_view dependency_status_name(DependencyStatus status) {
    switch (status) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
    }
    return "UnavailableOther";
}

// The network is asked about first, so with the network off even a malformed address is reported
// as UnavailableDisabled.
DependencyStatus check_dependencies(const http::Http& http, std::string_view counters_url) {
    if (!http.reaches_network()) return DependencyStatus::UnavailableDisabled;
    if (!http::is_web_address(counters_url)) return DependencyStatus::UnavailableInvalid;
    return DependencyStatus::Available;
}

// Accepts one to eight segments joined by single slashes. A leading, trailing or doubled slash
// yields an empty segment and is refused, as is an empty path: "a/b" passes, "a//b" does not. The
// permitted characters need no escaping, which lets the requests below append the path to their
// URL unchanged.
bool is_valid_path(std::string_view path) {
    std::size_t segments = 0;
    while (true) {
        const std::size_t slash = path.find('/');
        // When no slash is left, the count is npos and substr takes the whole rest as the last
        // segment.
        const std::string_view segment = path.substr(0, slash);
        if (segment.empty() || segment.size() > kMaxSegmentLength) return false;
        for (char c : segment) {
            if (!is_path_character(c)) return false;
        }
        if (++segments > kMaxSegments) return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

// Keeps "nothing stored" apart from a bad answer: {"value": 7} gives the text "7", {"value": null}
// gives Nothing, and an object without the member is Malformed.
ReadResult parse_value_reply(std::string_view body) {
    ReadResult result;
    auto root = detail::parse_json_object(body);
    if (!root) {
        result.kind = ReadResult::Kind::Malformed;
        result.error = root.error();
        return result;
    }
    const detail::Json* value = detail::member(root.value(), "value");
    if (!value) {
        result.kind = ReadResult::Kind::Malformed;
        result.error = "no \"value\" member";
    } else if (value->is_null()) {
        result.kind = ReadResult::Kind::Nothing;
    } else if (auto number = detail::as_int32(*value)) {
        result.kind = ReadResult::Kind::Value;
        result.value_text = std::to_string(*number);
    } else {
        result.kind = ReadResult::Kind::Malformed;
        // The offending value is cut to 40 characters so that a huge answer cannot flood the
        // message.
        result.error =
            "\"value\" is not a 32-bit integer: " + detail::dump_line(nlohmann::ordered_json(*value)).substr(0, 40);
    }
    return result;
}

// The condition owns its read, and through it a share of the transfer, so the caller may drop its
// own copy while waiting.
detail::WaitAwaiter wait_for(ValueRead read) {
    return wait_until([read = std::move(read)] { return read.is_completed(); });
}

ValueRead::ValueRead(std::shared_ptr<http::Transfer> transfer, std::string path)
    : transfer_(std::move(transfer)), path_(std::move(path)) {}

// A read without a transfer was refused for its path. It counts as completed at once, since a task
// waiting for it would otherwise never resume.
bool ValueRead::is_completed() const { return !transfer_ || transfer_->done(); }

ReadResult ValueRead::result() const {
    ReadResult result;
    if (!transfer_) {
        result.kind = ReadResult::Kind::Malformed;
        result.error = "counter \"" + path_ + "\": not a counter path";
        return result;
    }
    switch (transfer_->outcome()) {
    case http::Outcome::Success:
        result = parse_value_reply(transfer_->text());
        if (result.kind == ReadResult::Kind::Malformed) result.error = "counter " + path_ + ": " + result.error;
        return result;
    case http::Outcome::ProtocolError:
        // The service answers 404 for a path where nothing is stored.
        result.kind = transfer_->status() == 404 ? ReadResult::Kind::Nothing : ReadResult::Kind::Failed;
        break;
    case http::Outcome::DataProcessingError: result.kind = ReadResult::Kind::Malformed; break;
    case http::Outcome::InProgress:
    case http::Outcome::ConnectionError: break;
    }
    result.error = "counter " + path_ + ": " + transfer_->error();
    return result;
}

// Only joins the text, so child("b") of "a" is "a/b"; the path is checked when a request is about
// to be made.
Reference Reference::child(std::string_view path) const {
    if (path_.empty()) return Reference(*database_, std::string(path));
    return Reference(*database_, path_ + "/" + std::string(path));
}

ValueRead Reference::get_value_async() const {
    if (!is_valid_path(path_)) return ValueRead(nullptr, path_);
    http::Request request;
    request.url = database_->counters_url_ + "/v1/counters/" + path_;
    request.headers = {{"User-Agent", database_->http_.user_agent()}};
    return ValueRead(database_->http_.start(std::move(request)), path_);
}

// Returns null for a bad path, where get_value_async() returns a completed read, so callers must
// test the pointer before using it.
std::shared_ptr<http::Transfer> Reference::increment_async() const {
    if (!is_valid_path(path_)) return nullptr;
    http::Request request;
    request.method = http::Method::Post;
    request.url = database_->counters_url_ + "/v1/counters/" + path_ + "/increment";
    request.headers = {{"User-Agent", database_->http_.user_agent()}};
    return database_->http_.start(std::move(request));
}

}   // namespace engine::find_counters
