#pragma once
// A token bucket per client address (logins, increments): safe from any thread, memory bounded.
#include <array>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "settings.h"

namespace emblem::server {

class AddressLimiter {
public:
    /// Buckets kept at most, over every address (a few tens of MiB at the default).
    static constexpr std::size_t kDefaultCapacity = 32 * 8192;

    explicit AddressLimiter(AddressLimit limit, std::size_t capacity = kDefaultCapacity);

    /// Takes one token for `address`: 0 when it may go on, else the seconds to wait.
    int take(const std::string& address, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    bool enabled() const { return limit_.per_second > 0; }
    /// The buckets kept now.
    std::size_t size();

private:
    using Clock = std::chrono::steady_clock;
    // The buckets by the time they would be full again; the first one costs least to forget.
    using ByFullTime = std::multimap<Clock::time_point, const std::string*>;
    struct Bucket {
        double tokens;
        Clock::time_point updated;
        ByFullTime::iterator position;
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Bucket> buckets;
        ByFullTime by_full_time;
    };
    static constexpr std::size_t kShards = 32;

    Clock::time_point full_time(const Bucket& bucket) const;

    AddressLimit limit_;
    std::size_t per_shard_;
    std::array<Shard, kShards> shards_;
};

}   // namespace emblem::server
