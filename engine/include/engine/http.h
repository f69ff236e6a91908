#pragma once
// HTTP requests for the game's online services. A request is started now and finishes in a
// later frame: the engine polls the back end once per frame, on the main thread, before the
// scene objects run, so a task that waits for a request sees it finished in that same frame.
//
//   std::shared_ptr<engine::http::Transfer> read = engine().http().start({.url = address});
//   co_await engine::wait_for(read);
//   if (read->outcome() == engine::http::Outcome::Success) use(read->text());
//
// Releasing the last reference to a transfer that has not finished cancels it.
//
// The back end is installed from outside (libcurl in the window and the console, a scripted
// fake in tests, the browser's fetch on the web). Without one, every request fails as a
// connection error at the next frame and nothing leaves the machine.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/task.h"

namespace engine::http {

enum class Method { Get, Post, Put };

/// What a finished request came to, as the game tells them apart.
enum class Outcome {
    InProgress,
    Success,               // a 2xx answer
    ConnectionError,       // no answer: refused, unreachable, timed out, cancelled
    ProtocolError,         // an answer with a status outside 2xx
    DataProcessingError,   // an answer that could not be used (too large, not a picture)
};

/// What the caller wants of the answer's body.
enum class Expect { Text, Picture };

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    Method method = Method::Get;
    std::string url;
    Headers headers;
    std::string body;
    Expect expect = Expect::Text;
};

/// Limits every back end keeps: time-outs, and the largest answer taken.
inline constexpr double kTimeoutSeconds = 10;
inline constexpr double kConnectTimeoutSeconds = 5;
inline constexpr std::size_t kMaxTextBytes = 1u << 20;      // 1 MiB
inline constexpr std::size_t kMaxPictureBytes = 8u << 20;   // 8 MiB

/// The largest picture side the game decodes from the network (a picture answer is read with
/// engine/picture_header.h before the game sees it).
inline constexpr std::uint32_t kMaxPictureSide = 4096;

/// One request and, once finished, its answer. Shared between the game and the back end.
class Transfer {
public:
    explicit Transfer(Request request) : request_(std::move(request)) {}

    const Request& request() const { return request_; }
    bool done() const { return outcome_ != Outcome::InProgress; }
    Outcome outcome() const { return outcome_; }
    /// The answer's status (0 when no answer came).
    int status() const { return status_; }
    /// What went wrong, as one line ("" on success).
    const std::string& error() const { return error_; }
    /// The answer's body: text, or the picture's bytes.
    const std::string& text() const { return text_; }
    /// A header of the answer (name compared without case), or nullopt.
    std::optional<std::string> header(std::string_view name) const;

    /// Back ends: records the answer.
    void finish(Outcome outcome, int status, std::string error, std::string text, Headers headers = {});

private:
    Request request_;
    Outcome outcome_ = Outcome::InProgress;
    int status_ = 0;
    std::string error_;
    std::string text_;
    Headers headers_;
};

/// What carries requests: libcurl, the browser, a fake. Polled once per frame.
class Backend {
public:
    virtual ~Backend() = default;
    /// Starts `transfer`. The back end keeps a weak hold only: when the game lets go of the
    /// transfer, the request is cancelled.
    virtual void start(const std::shared_ptr<Transfer>& transfer) = 0;
    /// Advances requests in flight and finishes those that are over. `now` is the frame
    /// clock in seconds (fakes answer in virtual time).
    virtual void poll(double now) = 0;
    /// Requests started and not yet finished.
    virtual std::size_t in_flight() const = 0;
};

/// A back end that reaches nothing: every request fails as a connection error at the next
/// poll. The game is offline with it, and no request is recorded as issued.
class OfflineBackend final : public Backend {
public:
    void start(const std::shared_ptr<Transfer>& transfer) override { pending_.push_back(transfer); }
    void poll(double now) override;
    std::size_t in_flight() const override { return pending_.size(); }

private:
    std::vector<std::weak_ptr<Transfer>> pending_;
};

/// The engine's HTTP service: starts requests on the installed back end and remembers what
/// was issued (for the console's `requests`).
class Http {
public:
    Http();

    /// Installs the back end; `reaches_network` false (the offline back end) means requests
    /// are not recorded as issued, since none leaves the machine.
    void set_backend(std::unique_ptr<Backend> backend, bool reaches_network = true);
    Backend& backend() { return *backend_; }
    /// False while requests cannot leave the machine (no back end, or the offline one).
    bool reaches_network() const { return reaches_network_; }

    /// Starts a request. Keep the returned transfer until it is done; releasing it cancels.
    std::shared_ptr<Transfer> start(Request request);
    /// Called by the engine once per frame, before the scene objects run.
    void poll(double now) { backend_->poll(now); }
    std::size_t in_flight() const { return backend_->in_flight(); }

    /// The requests issued since the previous call, oldest first, as the console lists
    /// them: "METHOD URL", then a blank and the body when there is one.
    std::vector<std::string> take_issued();

    /// The value of the User-Agent header of the game's own service requests.
    void set_user_agent(std::string user_agent) { user_agent_ = std::move(user_agent); }
    const std::string& user_agent() const { return user_agent_; }

private:
    std::unique_ptr<Backend> backend_;
    bool reaches_network_ = false;
    std::vector<std::string> issued_;
    std::string user_agent_ = "emblem";
};

std::string_view method_name(Method method);

/// True for an "http://" or "https://" address (the scheme in any case) with a host, no user
/// part and no blank or control character: the only addresses the game fetches or opens from
/// what the network sent (the notice's picture and link, the ads' pictures and clicks).
bool is_web_address(std::string_view address);

/// What may go into a request as it is. A value from the network that breaks these rules (a
/// ticket holding CR LF would end its header and start another, or a second request) is
/// refused where it is read; Http::start refuses to send a request that breaks them anyway.
/// A header name: an RFC 9110 token.
bool is_header_name(std::string_view name);
/// A header value: no control character but the tab (no CR, LF or NUL), no blank at either end.
bool is_header_value(std::string_view value);
/// A request's address: no blank and no control character, so nothing can end its line.
bool is_request_url(std::string_view url);
/// A bearer token (RFC 6750's token68): A-Z a-z 0-9 - . _ ~ + /, then "=" padding, 1 to 4096
/// characters.
bool is_bearer_token(std::string_view token);

}   // namespace engine::http

namespace engine {
/// Suspends until `transfer` is done (tested once per frame, from the next frame on).
detail::WaitAwaiter wait_for(std::shared_ptr<http::Transfer> transfer);
}   // namespace engine
