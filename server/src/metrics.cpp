/*
 * Counts answered requests by route and status, sorts their durations into histogram buckets, and
 * prints the totals in the Prometheus text format. Recording only adds to atomics, so it takes no
 * lock and can run while a page is being rendered. Rendering reads each atomic by itself, so the
 * figures on one page may be a few requests apart. The store's figures come in as an argument,
 * while the connection figures are read from the object's own counters.
 */
#include "metrics.h"

#include <cstdio>

namespace emblem::server {

// The names become the route label of the exported series, so changing one starts a new series and
// ends the old one. There is no default case, which lets the compiler warn when a new route has no
// name.
const char* route_name(Route route) {
    switch (route) {
    case Route::Login: return "login";
    case Route::Statistics: return "statistics";
    case Route::TitleData: return "title_data";
    case Route::CounterRead: return "counter_read";
    case Route::CounterIncrement: return "counter_increment";
    case Route::BoardRead: return "board_read";
    case Route::BoardWrite: return "board_write";
    case Route::Consent: return "consent";
    case Route::AdRequest: return "ad_request";
    case Route::AdEvent: return "ad_event";
    case Route::Admin: return "admin";
    case Route::Health: return "healthz";
    case Route::Metrics: return "metrics";
    case Route::Static: return "static";
    case Route::Unknown:
    case Route::Count: break;
    }
    return "unknown";
}

void Metrics::record(Route route, unsigned status, double seconds) {
    // The route's number is used as an array index with no range check, so it must be below
    // kRoutes.
    const auto index = static_cast<std::size_t>(route);
    // The last slot collects each status not listed before it; the loop leaves that slot out
    // because it is the starting value.
    std::size_t status_index = kStatuses.size() - 1;
    for (std::size_t i = 0; i + 1 < kStatuses.size(); ++i)
        if (kStatuses[i] == status) status_index = i;
    counts_[index][status_index].fetch_add(1, std::memory_order_relaxed);
    // Upper bounds are inclusive, and a duration beyond the last bound lands in one extra bucket.
    // If the bounds were 0.1 and 0.5, then 0.1 s would go to bucket 0, 0.3 s to bucket 1 and 0.7 s
    // to bucket 2.
    std::size_t bucket = 0;
    while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) ++bucket;
    buckets_[index][bucket].fetch_add(1, std::memory_order_relaxed);
    // The sum is kept in whole microseconds so that it can be an integer atomic; the fraction of a
    // microsecond is dropped.
    micros_[index].fetch_add(static_cast<std::uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

std::string Metrics::render(const StoreStatistics& store) const {
    std::string text;
    // One buffer serves all the blocks below. snprintf cuts a text longer than 1023 characters
    // without an error, so a block that grows needs a larger buffer or a split.
    char line[1024];
    text +=
        "# HELP emblem_requests_total Requests answered, by route and status.\n"
        "# TYPE emblem_requests_total counter\n";
    for (std::size_t route = 0; route < kRoutes; ++route)
        for (std::size_t status = 0; status < kStatuses.size(); ++status) {
            const auto count = counts_[route][status].load(std::memory_order_relaxed);
            // A pair of route and status appears only once it has been counted, which keeps the
            // page short.
            if (count == 0) continue;
            // A zero in the status table marks the catch-all slot and is shown as "other".
            const std::string code = kStatuses[status] ? std::to_string(kStatuses[status]) : "other";
            std::snprintf(line, sizeof line, "emblem_requests_total{route=\"%s\",status=\"%s\"} %llu\n",
                          route_name(static_cast<Route>(route)), code.c_str(), static_cast<unsigned long long>(count));
            text += line;
        }
    text +=
        "# HELP emblem_request_duration_seconds Time from a whole request to its answer, by route.\n"
        "# TYPE emblem_request_duration_seconds histogram\n";
    for (std::size_t route = 0; route < kRoutes; ++route) {
        std::uint64_t cumulative = 0;
        // This first pass only finds out whether the route has any observations; a route without
        // them gets no histogram lines.
        for (std::size_t bucket = 0; bucket <= kBuckets.size(); ++bucket) cumulative += buckets_[route][bucket].load();
        if (cumulative == 0) continue;
        const char* name = route_name(static_cast<Route>(route));
        cumulative = 0;
        for (std::size_t bucket = 0; bucket <= kBuckets.size(); ++bucket) {
            // Buckets are stored separately but exported as running totals, as the format
            // requires: stored counts 2, 1 and 1 are printed as 2, 3 and 4.
            cumulative += buckets_[route][bucket].load(std::memory_order_relaxed);
            if (bucket < kBuckets.size())
                std::snprintf(line, sizeof line,
                              "emblem_request_duration_seconds_bucket{route=\"%s\",le=\"%g\"} %llu\n", name,
                              kBuckets[bucket], static_cast<unsigned long long>(cumulative));
            else
                std::snprintf(line, sizeof line,
                              "emblem_request_duration_seconds_bucket{route=\"%s\",le=\"+Inf\"} %llu\n", name,
                              static_cast<unsigned long long>(cumulative));
            text += line;
        }
        // Microseconds are turned back into seconds here, the unit named in the metric.
        std::snprintf(line, sizeof line, "emblem_request_duration_seconds_sum{route=\"%s\"} %.6f\n", name,
                      micros_[route].load(std::memory_order_relaxed) / 1e6);
        text += line;
        // The count reuses the running total of the loop above, so it equals the +Inf bucket even
        // if requests were recorded in between.
        std::snprintf(line, sizeof line, "emblem_request_duration_seconds_count{route=\"%s\"} %llu\n", name,
                      static_cast<unsigned long long>(cumulative));
        text += line;
    }
    std::snprintf(line, sizeof line,
                  "# HELP emblem_open_connections Client connections open now.\n# TYPE emblem_open_connections gauge\n"
                  "emblem_open_connections %lld\n"
                  "# HELP emblem_refused_connections_total Connections closed at once because too many were open.\n"
                  "# TYPE emblem_refused_connections_total counter\nemblem_refused_connections_total %llu\n",
                  static_cast<long long>(connections_.load()), static_cast<unsigned long long>(refused_.load()));
    text += line;
    std::snprintf(line, sizeof line,
                  "# HELP emblem_store_batches_total Write transactions committed or failed.\n"
                  "# TYPE emblem_store_batches_total counter\nemblem_store_batches_total %llu\n"
                  "# HELP emblem_store_batched_writes_total Writes carried by those transactions.\n"
                  "# TYPE emblem_store_batched_writes_total counter\nemblem_store_batched_writes_total %llu\n",
                  static_cast<unsigned long long>(store.batches),
                  static_cast<unsigned long long>(store.batched_writes));
    text += line;
    std::snprintf(line, sizeof line,
                  "# HELP emblem_store_failed_batches_total Write transactions that failed.\n"
                  "# TYPE emblem_store_failed_batches_total counter\nemblem_store_failed_batches_total %llu\n"
                  "# HELP emblem_store_queued_writes Writes waiting for the writer.\n"
                  "# TYPE emblem_store_queued_writes gauge\nemblem_store_queued_writes %llu\n"
                  "# HELP emblem_store_queued_reads Reads waiting for a reader.\n"
                  "# TYPE emblem_store_queued_reads gauge\nemblem_store_queued_reads %llu\n",
                  static_cast<unsigned long long>(store.failed_batches),
                  static_cast<unsigned long long>(store.queued_writes),
                  static_cast<unsigned long long>(store.queued_reads));
    text += line;
    return text;
}

}   // namespace emblem::server
