#include "address_limiter.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace emblem::server {

AddressLimiter::AddressLimiter(AddressLimit limit, std::size_t capacity)
    : limit_(limit), per_shard_(std::max<std::size_t>(1, capacity / kShards)) {}

AddressLimiter::Clock::time_point AddressLimiter::full_time(const Bucket& bucket) const {
    const double burst = std::max(1.0, limit_.burst);
    // Capped at about 30 years, so that a tiny rate cannot overflow the clock.
    const double seconds = std::min(1e9, (burst - bucket.tokens) / limit_.per_second);
    return bucket.updated + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int AddressLimiter::take(const std::string& address, Clock::time_point now) {
    if (!enabled()) return 0;
    const double burst = std::max(1.0, limit_.burst);
    Shard& shard = shards_[std::hash<std::string>{}(address) % kShards];
    std::lock_guard lock(shard.mutex);
    auto found = shard.buckets.find(address);
    if (found == shard.buckets.end()) {
        // NOTE: when the shard is full, the bucket forgotten is the one that would be full
        // first: one already full carries no state, and a bucket that ran dry outlives any
        // flood of fresh addresses (emptying the shard used to hand it a full burst again).
        while (shard.buckets.size() >= per_shard_) {
            const auto first = shard.by_full_time.begin();
            const auto forgotten = shard.buckets.find(*first->second);
            shard.by_full_time.erase(first);
            shard.buckets.erase(forgotten);
        }
        found = shard.buckets.try_emplace(address, Bucket{burst, now, {}}).first;
    } else {
        Bucket& bucket = found->second;
        const double seconds = std::chrono::duration<double>(now - bucket.updated).count();
        bucket.tokens = std::min(burst, bucket.tokens + std::max(0.0, seconds) * limit_.per_second);
        bucket.updated = std::max(bucket.updated, now);
        shard.by_full_time.erase(bucket.position);
    }
    Bucket& bucket = found->second;
    int wait = 0;
    if (bucket.tokens >= 1) bucket.tokens -= 1;
    else wait = static_cast<int>(std::clamp(std::ceil((1 - bucket.tokens) / limit_.per_second), 1.0, 1e9));
    // The map's keys stay where they are while their element lives.
    bucket.position = shard.by_full_time.emplace(full_time(bucket), &found->first);
    return wait;
}

std::size_t AddressLimiter::size() {
    std::size_t total = 0;
    for (auto& shard : shards_) {
        std::lock_guard lock(shard.mutex);
        total += shard.buckets.size();
    }
    return total;
}

}   // namespace emblem::server
