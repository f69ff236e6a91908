#include "http_server.h"

#include <array>
#include <csignal>
#include <ctime>
#include <sys/resource.h>
#include <optional>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "http_request.h"
#include "logger.h"

namespace emblem::server {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

/// The peer's address as the limits and the log name it ("" when the peer is gone already).
std::string peer_address(const Socket& socket) {
    boost::system::error_code error;
    const auto peer = socket.remote_endpoint(error);
    if (error) return {};
    const auto address = peer.address();
    return address.is_v6() && address.to_v6().is_v4_mapped()
               ? net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).to_string()
               : address.to_string();
}

std::int64_t steady_ticks() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

/// A clock read that costs next to nothing, fine to a few milliseconds: the time limits are
/// whole seconds, checked a few times a second.
std::int64_t coarse_milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

}   // namespace

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Socket socket, std::string address, HttpServer& server, Metrics& metrics, EventLoop& loop)
        : socket_(std::move(socket)), loop_(loop), server_(server), metrics_(metrics), address_(std::move(address)) {
        boost::system::error_code error;
        socket_.set_option(tcp::no_delay(true), error);
    }
    ~Session() {
        metrics_.connection_closed();
        server_.session_ended(this);
    }

    void start() {
        metrics_.connection_opened();
        server_.session_started(this);
        net::dispatch(loop_.context, [self = shared_from_this()] {
            self->loop_.watch(self);
            self->wait_for_request();
        });
    }

    /// Closes the connection if it waits for a request (called on the stop, from any thread,
    /// never under the sessions' lock).
    void close_if_idle() {
        net::post(loop_.context, [self = shared_from_this()] {
            if (!self->busy_) self->socket_.close();
            else self->closing_ = false;   // a request came first: it stays
        });
    }

    /// Called by the loop's sweep, on the connection's own thread: closes it when its time is up.
    void check_time(std::int64_t now) {
        if (deadline_ != kNoDeadline && now >= deadline_) {
            deadline_ = kNoDeadline;
            close();   // what it waits for ends with an error, and nothing follows it
        }
    }

    // What the cap per address looks at, from the accepting thread under the sessions' lock.
    const std::string& address() const { return address_; }
    bool idle() const { return !busy_; }
    std::int64_t idle_since() const { return idle_since_; }
    /// Whether a close was asked for already; marks it asked for.
    bool ask_to_close() { return closing_.exchange(true); }
    bool closing() const { return closing_; }

private:
    static constexpr std::int64_t kNoDeadline = INT64_MAX;
    void expire_in(int seconds) { deadline_ = coarse_milliseconds() + std::int64_t{seconds} * 1000; }

    // Between requests the connection may stay open for the idle time; once a request has
    // begun, the whole of it must arrive within the request time.
    void wait_for_request() {
        if (server_.stopping()) return close();
        if (buffer_.size() > 0) {
            busy_ = true;
            return read_header();
        }
        expire_in(server_.settings().idle_timeout_seconds);
        socket_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
                                    if (error) return self->close();
                                    self->buffer_.commit(bytes);
                                    // NOTE: from its first byte a request is under way: a stop must let it finish, or a
                                    // write it makes could be committed and never answered.
                                    self->busy_ = true;
                                    self->read_header();
                                });
    }

    void read_header() {
        parser_.emplace();
        limit_parser(*parser_);
        parser_->eager(false);   // the head is looked at before any of the body is parsed
        header_seen_ = false;
        expire_in(server_.settings().request_timeout_seconds);
        parse();
    }

    // Feeds the parser what has come and reads more while it needs more; a request that is all
    // here already is parsed and handed on without waiting for the event loop.
    void parse() {
        for (;;) {
            // NOTE: the head first, also of a request that is done with it (no body, or none that
            // the parser would see).
            if (parser_->is_header_done() && !header_seen_) {
                header_seen_ = true;
                if (!header_allows_body()) return;
                parser_->eager(true);
            }
            if (parser_->is_done()) return on_request();
            if (buffer_.size() == 0) return read_more();
            beast::error_code error;
            buffer_.consume(parser_->put(buffer_.data(), error));
            if (error == http::error::need_more) return read_more();
            if (error) return on_read_error(error);
        }
    }

    void read_more() {
        socket_.async_read_some(buffer_.prepare(beast::read_size(buffer_, 65536)),
                                [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
                                    self->buffer_.commit(bytes);
                                    if (error == net::error::eof) {
                                        // The peer stopped sending: a request cut short, or none.
                                        if (!self->parser_->got_some())
                                            return self->on_read_error(http::error::end_of_stream);
                                        beast::error_code ended;
                                        self->parser_->put_eof(ended);
                                        if (ended) return self->on_read_error(ended);
                                    } else if (error) {
                                        return self->on_read_error(error);
                                    }
                                    self->parse();
                                });
    }

    /// Looks at a request's head before its body is read: false when it is answered already,
    /// or when the body is read once the client has been told to send it.
    bool header_allows_body() {
        busy_ = true;
        auto& header = parser_->get();
        if (auto refusal = framing_refusal(header)) {
            answer_and_close(std::move(*refusal));
            return false;
        }
        const auto length = parser_->content_length();
        if (length && *length > kMaxBodyBytes) {
            answer_and_close(Router::error_answer(413, "payload_too_large", "the body is over 64 KiB"));
            return false;
        }
        if (!beast::iequals(header[http::field::expect], "100-continue")) return true;
        // Clients that ask first (curl does for larger bodies) wait for this line.
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        parser_->eager(true);
        net::async_write(socket_, net::buffer(kContinue.data(), kContinue.size()),
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (error) return self->close();
                             self->parse();
                         });
        return false;
    }

    void on_read_error(beast::error_code error) {
        busy_ = true;
        if (error == http::error::body_limit)
            return answer_and_close(Router::error_answer(413, "payload_too_large", "the body is over 64 KiB"));
        if (error == http::error::header_limit)
            return answer_and_close(Router::error_answer(431, "header_too_large", "the request header is over 8 KiB"));
        if (error.category() == beast::error_code(http::error::bad_method).category() &&
            error != http::error::end_of_stream && error != http::error::partial_message)
            return answer_and_close(Router::error_answer(400, "bad_request", "malformed HTTP request"));
        close();   // the peer went away, or the time ran out
    }

    void on_request() {
        auto message = parser_->release();
        keep_alive_ = message.keep_alive();
        head_ = message.method() == http::verb::head;
        version_ = message.version();
        Request request = request_of(std::move(message), address_);
        deadline_ = kNoDeadline;
        // NOTE: the answer often comes before `handle` returns (no store, or a store that answers
        // on the asking loop): it is written at once, as nothing here uses the session after the
        // call. From any other thread it waits for this loop.
        server_.router().handle(std::move(request), [self = shared_from_this()](Response response) {
            if (self->loop_.context.get_executor().running_in_this_thread()) return self->send(std::move(response));
            net::post(self->loop_.context,
                      [self, response = std::move(response)]() mutable { self->send(std::move(response)); });
        });
    }

    void answer_and_close(Response response) {
        keep_alive_ = false;
        head_ = false;
        version_ = 11;
        send(std::move(response));
    }

    void written(beast::error_code error, bool keep_alive) {
        if (error || !keep_alive) return close();
        idle_since_ = steady_ticks();
        busy_ = false;
        wait_for_request();
    }

    /// A file's body goes through the HTTP library, which reads the file as it writes.
    void write_file(http::file_body::value_type file, const Response& response, bool keep_alive) {
        const auto size = file.size();
        auto message = std::make_shared<http::response<http::file_body>>(
            std::piecewise_construct, std::make_tuple(std::move(file)),
            std::make_tuple(static_cast<http::status>(response.status), version_));
        message->content_length(size);
        message->set(http::field::server, "emblem-server");
        message->set("X-Content-Type-Options", "nosniff");   // every answer is what its type says
        if (!response.content_type.empty()) message->set(http::field::content_type, response.content_type);
        for (const auto& [name, value] : response.headers) message->set(name, value);
        message->keep_alive(keep_alive);
        expire_in(server_.settings().request_timeout_seconds);
        http::async_write(socket_, *message,
                          [self = shared_from_this(), message, keep_alive](beast::error_code error, std::size_t) {
                              self->written(error, keep_alive);
                          });
    }

    void send(Response response) {
        const bool keep_alive = keep_alive_ && !response.close && !server_.stopping();
        std::size_t length = 0;
        if (response.file) {
            http::file_body::value_type file;
            beast::error_code error;
            file.open(response.file->c_str(), beast::file_mode::scan, error);
            if (error) return send(Router::error_answer(404, "not_found", "no such route"));
            if (!head_) return write_file(std::move(file), response, keep_alive);
            length = file.size();
            response.body.clear();
        } else if (response.status == 204 || response.status == 304) {
            response.body.clear();
        } else {
            length = response.body.size();
            if (head_) response.body.clear();
        }
        // The head and the body leave in one write; both stay here until it is done.
        write_head(head_bytes_, response, version_, length, keep_alive);
        answer_ = std::move(response);
        const std::array<net::const_buffer, 2> buffers{net::buffer(head_bytes_), net::buffer(answer_.body)};
        expire_in(server_.settings().request_timeout_seconds);
        net::async_write(socket_, buffers,
                         [self = shared_from_this(), keep_alive](beast::error_code error, std::size_t) {
                             self->written(error, keep_alive);
                         });
    }

    void close() {
        beast::error_code error;
        socket_.shutdown(tcp::socket::shutdown_both, error);
        socket_.close(error);
    }

    Socket socket_;
    EventLoop& loop_;
    HttpServer& server_;
    Metrics& metrics_;
    beast::flat_buffer buffer_;   // bounded by the parser's header and body limits
    std::optional<RequestParser> parser_;
    std::string head_bytes_;   // the head of the answer being written
    Response answer_;          // the answer being written
    const std::string address_;
    std::int64_t deadline_ = kNoDeadline;   // coarse milliseconds; on the connection's own thread only
    bool header_seen_ = false;              // the request's head has been looked at
    bool keep_alive_ = true;
    bool head_ = false;
    // Written on the connection's own thread; read also by the stop and the accepting thread.
    std::atomic<bool> busy_{false};
    std::atomic<std::int64_t> idle_since_{steady_ticks()};
    std::atomic<bool> closing_{false};   // its close was asked for, to make room for another
    unsigned version_ = 11;
};

void EventLoop::watch(const std::shared_ptr<Session>& session) { watched_.push_back(session); }

void EventLoop::start_sweep() {
    sweep_.expires_after(kSweepPeriod);
    sweep_.async_wait([this](boost::system::error_code error) {
        if (error) return;
        const std::int64_t now = coarse_milliseconds();
        for (std::size_t i = 0; i < watched_.size();) {
            if (auto session = watched_[i].lock()) {
                session->check_time(now);
                ++i;
            } else {
                watched_[i] = std::move(watched_.back());
                watched_.pop_back();
            }
        }
        start_sweep();
    });
}

HttpServer::HttpServer(const Settings& settings, Router& router, Metrics& metrics)
    : settings_(settings), router_(router), metrics_(metrics) {
    int threads = settings.threads;
    if (threads <= 0) threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
    for (int i = 0; i < threads; ++i) {
        contexts_.push_back(std::make_unique<net::io_context>(1));
        guards_.push_back(net::make_work_guard(*contexts_.back()));
        loops_.push_back(std::make_unique<EventLoop>(*contexts_.back()));
    }
    // From now on SIGTERM and SIGINT wait for the event loop instead of ending the process.
    signals_ = std::make_unique<net::signal_set>(*contexts_[0], SIGTERM, SIGINT);
    accept_timer_ = std::make_unique<net::steady_timer>(*contexts_[0]);
    // Every connection is a file: past what the process may open, accepting fails. Beyond the
    // limit connections are closed at once instead, which clients notice at once.
    connection_limit_ = settings.max_connections;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        const auto fit = static_cast<long long>(files.rlim_cur) - kReservedDescriptors;
        if (fit < connection_limit_) {
            connection_limit_ = static_cast<int>(std::max(1LL, fit));
            log_warning("this process may open " + std::to_string(files.rlim_cur) + " files: at most " +
                        std::to_string(connection_limit_) + " connections at once, not max_connections " +
                        std::to_string(settings.max_connections) + " (raise ulimit -Hn)");
        }
    }
}

HttpServer::~HttpServer() {
    for (auto& context : contexts_) context->stop();
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
    // Handlers still queued hold sessions; they go before the event loops do.
    acceptor_.reset();
    signals_.reset();
    stop_timer_.reset();
    accept_timer_.reset();
    loops_.clear();
    for (auto& context : contexts_) context.reset();
}

engine::Result<tcp::endpoint> HttpServer::listen(const std::string& address) {
    const auto colon = address.rfind(':');
    if (colon == std::string::npos) return engine::Error{"--listen must be ADDRESS:PORT, for example 127.0.0.1:8750"};
    std::string host = address.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    boost::system::error_code error;
    const auto ip = net::ip::make_address(host, error);
    if (error) return engine::Error{"--listen: \"" + host + "\" is not an IP address"};
    const std::string port_text = address.substr(colon + 1);
    char* end = nullptr;
    const long port = std::strtol(port_text.c_str(), &end, 10);
    if (port_text.empty() || *end || port < 0 || port > 65535)
        return engine::Error{"--listen: bad port \"" + port_text + "\""};
    const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    acceptor_ = std::make_unique<tcp::acceptor>(*contexts_[0]);
    acceptor_->open(endpoint.protocol(), error);
    if (!error) acceptor_->set_option(net::socket_base::reuse_address(true), error);
    if (!error) acceptor_->bind(endpoint, error);
    if (!error) acceptor_->listen(net::socket_base::max_listen_connections, error);
    if (error) return engine::Error{"cannot listen on " + address + ": " + error.message()};
    return acceptor_->local_endpoint();
}

void HttpServer::session_started(Session* session) {
    std::lock_guard lock(sessions_mutex_);
    sessions_.insert(session);
    sessions_by_address_[session->address()].insert(session);
}

void HttpServer::session_ended(Session* session) {
    std::lock_guard lock(sessions_mutex_);
    sessions_.erase(session);
    if (const auto found = sessions_by_address_.find(session->address()); found != sessions_by_address_.end()) {
        found->second.erase(session);
        if (found->second.empty()) sessions_by_address_.erase(found);
    }
}

HttpServer::Room HttpServer::make_room_for(const std::string& address) {
    // A trusted proxy carries many clients: their own addresses are limited per request.
    const auto& proxies = settings_.trusted_proxies;
    if (std::find(proxies.begin(), proxies.end(), address) != proxies.end()) return Room::Free;
    std::shared_ptr<Session> oldest_idle;
    {
        std::lock_guard lock(sessions_mutex_);
        const auto found = sessions_by_address_.find(address);
        if (found == sessions_by_address_.end()) return Room::Free;
        std::size_t open = 0;
        Session* candidate = nullptr;
        for (Session* session : found->second) {
            // Those going away, or asked to, make room already.
            if (session->closing() || session->weak_from_this().expired()) continue;
            ++open;
            if (session->idle() && (!candidate || session->idle_since() < candidate->idle_since())) candidate = session;
        }
        if (open < static_cast<std::size_t>(settings_.max_connections_per_address)) return Room::Free;
        if (!candidate) return Room::None;   // every one of them is busy with a request
        oldest_idle = candidate->weak_from_this().lock();
        if (!oldest_idle) return Room::Free;
        oldest_idle->ask_to_close();
    }
    // NOTE: outside the lock, as on the stop: the last hold on the session may go here.
    oldest_idle->close_if_idle();
    return Room::InPlaceOfIdle;
}

void HttpServer::accept() {
    auto& loop = *loops_[next_context_++ % loops_.size()];
    acceptor_->async_accept(loop.context, [this, &loop](boost::system::error_code error, Socket socket) {
        if (error == net::error::operation_aborted || !acceptor_->is_open()) return;
        if (!error) {
            out_of_descriptors_ = false;
            std::string address = peer_address(socket);
            // NOTE: at its cap an address gives up its longest idle connection for the new one, so
            // one client that holds many idle connections cannot crowd the others out. The new one
            // then takes the place of one on its way out: the count of all is no reason to refuse.
            const Room room = make_room_for(address);
            if (room == Room::None || (room == Room::Free && metrics_.open_connections() >= connection_limit_)) {
                metrics_.connection_refused();
                boost::system::error_code ignored;
                socket.close(ignored);
            } else {
                std::make_shared<Session>(std::move(socket), std::move(address), *this, metrics_, loop)->start();
            }
        } else if (error == net::error::no_descriptors) {
            // NOTE: the connection stays queued and a new accept fails at once: without a pause
            // this loop would take a core and fill the log until some file is closed.
            if (!out_of_descriptors_) log_warning("out of file descriptors: new connections wait until some close");
            out_of_descriptors_ = true;
            accept_timer_->expires_after(std::chrono::milliseconds(100));
            accept_timer_->async_wait([this](boost::system::error_code waited) {
                if (!waited) accept();
            });
            return;
        }
        accept();
    });
}

void HttpServer::run() {
    signals_->async_wait([this](boost::system::error_code error, int) {
        if (!error) begin_stop();
    });
    accept();
    for (auto& loop : loops_) loop->start_sweep();
    for (std::size_t i = 1; i < contexts_.size(); ++i)
        threads_.emplace_back([this, i] {
            current_event_loop = contexts_[i].get();   // the store answers this thread's calls on its loop
            contexts_[i]->run();
        });
    current_event_loop = contexts_[0].get();
    contexts_[0]->run();
    current_event_loop = nullptr;
    for (auto& thread : threads_) thread.join();
    threads_.clear();
}

void HttpServer::stop() {
    net::post(*contexts_[0], [this] { begin_stop(); });
}

void HttpServer::begin_stop() {
    if (stopping_.exchange(true)) return;
    log_info("stopping: answering the requests under way");
    boost::system::error_code ignored;
    acceptor_->close(ignored);
    signals_->cancel(ignored);
    accept_timer_->cancel();
    std::vector<std::shared_ptr<Session>> open;
    {
        std::lock_guard lock(sessions_mutex_);
        open.reserve(sessions_.size());
        // A session whose last hold has gone waits in its destructor for this lock: skip it.
        for (Session* session : sessions_)
            if (auto held = session->weak_from_this().lock()) open.push_back(std::move(held));
    }
    // NOTE: outside the lock. The last hold on a session may go here, and its destructor takes
    // the lock: under it, the stop hung on itself.
    for (auto& session : open) session->close_if_idle();
    open.clear();
    watch_stop(std::chrono::steady_clock::now() + std::chrono::seconds(settings_.shutdown_grace_seconds));
}

void HttpServer::watch_stop(std::chrono::steady_clock::time_point deadline) {
    bool done;
    {
        std::lock_guard lock(sessions_mutex_);
        done = sessions_.empty();
    }
    if (done || std::chrono::steady_clock::now() >= deadline) {
        if (!done) log_warning("stopping: the grace period is over; closing the connections left");
        guards_.clear();
        for (auto& context : contexts_) context->stop();
        return;
    }
    stop_timer_ = std::make_unique<net::steady_timer>(*contexts_[0], std::chrono::milliseconds(20));
    stop_timer_->async_wait([this, deadline](boost::system::error_code) { watch_stop(deadline); });
}

}   // namespace emblem::server
