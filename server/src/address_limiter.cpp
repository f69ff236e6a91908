#include "address_limiter.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace emblem::server {

int AddressLimiter::take(const std::string& address, std::chrono::steady_clock::time_point now) {
    if (!enabled()) return 0;
    const double burst = std::max(1.0, limit_.burst);
    Shard& shard = shards_[std::hash<std::string>{}(address) % kShards];
    std::lock_guard lock(shard.mutex);
    auto refill = [&](Bucket& bucket) {
        const double seconds = std::chrono::duration<double>(now - bucket.updated).count();
        bucket.tokens = std::min(burst, bucket.tokens + seconds * limit_.per_second);
        bucket.updated = now;
    };
    if (shard.buckets.size() >= kMaxPerShard && !shard.buckets.count(address)) {
        // Full buckets carry no state: forget them. If every bucket is busy (a flood from many
        // addresses), forget them all rather than grow without bound.
        for (auto item = shard.buckets.begin(); item != shard.buckets.end();) {
            refill(item->second);
            item = item->second.tokens >= burst ? shard.buckets.erase(item) : std::next(item);
        }
        if (shard.buckets.size() >= kMaxPerShard) shard.buckets.clear();
    }
    auto [found, inserted] = shard.buckets.try_emplace(address, Bucket{burst, now});
    Bucket& bucket = found->second;
    if (!inserted) refill(bucket);
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return 0;
    }
    return std::max(1, static_cast<int>(std::ceil((1 - bucket.tokens) / limit_.per_second)));
}

}   // namespace emblem::server
