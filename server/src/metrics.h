#pragma once
// Request counts and latencies per route, in the Prometheus text format for GET /metrics.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "store.h"

namespace emblem::server {

enum class Route {
    Login,
    Statistics,
    TitleData,
    CounterRead,
    CounterIncrement,
    BoardRead,
    BoardWrite,
    Consent,
    AdRequest,
    AdEvent,
    Admin,
    Health,
    Metrics,
    Static,
    Unknown,
    Count
};
const char* route_name(Route route);

class Metrics {
public:
    void record(Route route, unsigned status, double seconds);
    void connection_opened() { connections_.fetch_add(1, std::memory_order_relaxed); }
    void connection_closed() { connections_.fetch_sub(1, std::memory_order_relaxed); }
    void connection_refused() { refused_.fetch_add(1, std::memory_order_relaxed); }
    std::int64_t open_connections() const { return connections_.load(std::memory_order_relaxed); }
    std::string render(const StoreStatistics& store) const;

private:
    static constexpr std::array<unsigned, 14> kStatuses{200, 204, 400, 401, 403, 404, 405,
                                                        409, 413, 429, 431, 500, 503, 0};
    static constexpr std::array<double, 12> kBuckets{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                     0.05,   0.1,   0.25,   0.5,   1,    2.5};
    static constexpr std::size_t kRoutes = static_cast<std::size_t>(Route::Count);

    std::array<std::array<std::atomic<std::uint64_t>, kStatuses.size()>, kRoutes> counts_{};
    std::array<std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1>, kRoutes> buckets_{};
    std::array<std::atomic<std::uint64_t>, kRoutes> micros_{};
    std::atomic<std::int64_t> connections_{0};
    std::atomic<std::uint64_t> refused_{0};
};

}   // namespace emblem::server
