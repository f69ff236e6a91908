#pragma once
// The HTTP side: a fixed pool of I/O threads, each with its own event loop; connections are
// spread over them and never block one another. Requests are read within time limits and size
// limits; SIGTERM closes idle connections, lets the requests under way finish, and stops.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/asio.hpp>

#include "engine/result.h"
#include "metrics.h"
#include "router.h"
#include "settings.h"

namespace emblem::server {

class Session;

/// A connection's socket, bound to its own event loop.
using Socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::io_context::executor_type>;

/// One I/O thread's event loop and the sweep that closes its connections whose time is up: a
/// few times a second it looks at each one's deadline, so a request pays no timer of its own.
class EventLoop {
public:
    explicit EventLoop(boost::asio::io_context& context) : context(context), sweep_(context) {}
    boost::asio::io_context& context;

    /// From the loop's own thread.
    void watch(const std::shared_ptr<Session>& session);
    void start_sweep();

private:
    static constexpr std::chrono::milliseconds kSweepPeriod{250};
    boost::asio::steady_timer sweep_;
    std::vector<std::weak_ptr<Session>> watched_;
};

class HttpServer {
public:
    HttpServer(const Settings& settings, Router& router, Metrics& metrics);
    ~HttpServer();

    /// Binds ADDRESS:PORT (port 0: any free port) and returns the address really bound.
    engine::Result<boost::asio::ip::tcp::endpoint> listen(const std::string& address);
    /// Serves until SIGTERM or SIGINT (or `stop`), then returns once the requests under way
    /// are answered (or the grace period is over).
    void run();
    /// Starts the graceful stop from any thread.
    void stop();

    // For the sessions.
    void session_started(Session* session);
    void session_ended(Session* session);
    bool stopping() const { return stopping_.load(std::memory_order_acquire); }
    const Settings& settings() const { return settings_; }
    Router& router() { return router_; }

private:
    void accept();
    enum class Room { Free, InPlaceOfIdle, None };
    /// Whether a new connection from `address` may open: past max_connections_per_address it
    /// closes the address's longest idle connection (InPlaceOfIdle), and None when none is idle.
    Room make_room_for(const std::string& address);
    void begin_stop();
    void watch_stop(std::chrono::steady_clock::time_point deadline);

    const Settings& settings_;
    Router& router_;
    Metrics& metrics_;
    std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
    std::vector<std::unique_ptr<EventLoop>> loops_;   // one a context
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guards_;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
    std::unique_ptr<boost::asio::signal_set> signals_;
    std::unique_ptr<boost::asio::steady_timer> stop_timer_;
    std::unique_ptr<boost::asio::steady_timer> accept_timer_;   // the pause while out of files
    bool out_of_descriptors_ = false;                           // said once per spell
    int connection_limit_ = 0;   // max_connections, or fewer when the files the process may open do not allow it
    /// Files kept for the store, the log and the listener besides the connections.
    static constexpr long long kReservedDescriptors = 64;
    std::size_t next_context_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex sessions_mutex_;
    std::unordered_set<Session*> sessions_;
    std::unordered_map<std::string, std::unordered_set<Session*>> sessions_by_address_;
    std::vector<std::thread> threads_;
};

}   // namespace emblem::server
