#pragma once
// A token bucket per client address (logins, increments): safe from any thread, memory bounded.
#include <array>
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "settings.h"

namespace emblem::server {

class AddressLimiter {
public:
    explicit AddressLimiter(AddressLimit limit) : limit_(limit) {}

    /// Takes one token for `address`: 0 when it may go on, else the seconds to wait.
    int take(const std::string& address, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    bool enabled() const { return limit_.per_second > 0; }

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point updated;
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Bucket> buckets;
    };
    static constexpr std::size_t kShards = 32;
    static constexpr std::size_t kMaxPerShard = 8192;

    AddressLimit limit_;
    std::array<Shard, kShards> shards_;
};

}   // namespace emblem::server
