/*
 * Reports state to systemd, names the settings a reload cannot apply, and raises the process's
 * open-file limit. At start and on SIGHUP, fit_open_files runs on the parsed settings and turns
 * the descriptor limit into a connection count through connections_that_fit. On a reload,
 * changes_needing_restart then compares the outcome with the running settings; the fitting has to
 * come first because max_connections is among the values compared.
 */
#include "service.h"

#include <algorithm>
#include <sys/resource.h>
#include <systemd/sd-daemon.h>

namespace emblem::server {

// The 0 keeps NOTIFY_SOCKET in the environment, so later calls (reloading, ready again, stopping)
// still find the manager.
void notify_service_manager(const std::string& state) { sd_notify(0, state.c_str()); }

namespace {

bool same_limit(const AddressLimit& a, const AddressLimit& b) {
    return a.per_second == b.per_second && a.burst == b.burst;
}

}   // namespace

std::vector<std::string> changes_needing_restart(const Settings& running, const Settings& fresh) {
    std::vector<std::string> changed;
    // Fields that share one settings member go into one check, so a name is listed at most once.
    auto check = [&](bool same, const char* name) {
        if (!same) changed.emplace_back(name);
    };
    check(running.listen == fresh.listen, "listen");
    check(running.store == fresh.store, "store");
    check(running.seed_catalogue == fresh.seed_catalogue, "seed_catalogue");
    check(running.web_folder == fresh.web_folder, "web");
    check(running.port_file == fresh.port_file, "port_file");
    check(running.threads == fresh.threads, "threads");
    check(running.store_readers == fresh.store_readers, "store_readers");
    check(running.title_ids == fresh.title_ids, "title_ids");
    check(running.ticket_lifetime_seconds == fresh.ticket_lifetime_seconds, "ticket_lifetime_seconds");
    check(running.statistics == fresh.statistics && running.default_aggregation == fresh.default_aggregation,
          "statistics");
    check(running.statistic_updates_per_window == fresh.statistic_updates_per_window &&
              running.statistic_window_seconds == fresh.statistic_window_seconds,
          "statistic_rate_limit");
    check(same_limit(running.login_limit, fresh.login_limit) &&
              same_limit(running.increment_limit, fresh.increment_limit),
          "address_limits");
    check(running.trusted_proxies == fresh.trusted_proxies, "trusted_proxies");
    check(running.cors_origins == fresh.cors_origins, "cors_origins");
    check(running.web_cross_origin_isolation == fresh.web_cross_origin_isolation, "web_cross_origin_isolation");
    check(running.consent_auto_geography == fresh.consent_auto_geography, "consent");
    check(running.request_timeout_seconds == fresh.request_timeout_seconds &&
              running.idle_timeout_seconds == fresh.idle_timeout_seconds &&
              running.shutdown_grace_seconds == fresh.shutdown_grace_seconds,
          "timeouts");
    // With 1024 descriptors the running value is 960; an unfitted fresh default of 20000 would be
    // reported here as a change.
    check(running.max_connections == fresh.max_connections, "max_connections");
    check(running.sqlite_synchronous_full == fresh.sqlite_synchronous_full, "sqlite");
    check(running.batch_window_microseconds == fresh.batch_window_microseconds && running.max_batch == fresh.max_batch,
          "batch");
    return changed;
}

long long connections_that_fit(long long open_files) {
    // The same reserve as the HTTP server's: the store, the log, the listener.
    constexpr long long kReserved = 64;
    // 1024 descriptors give 960 connections; 32 would give -32, so the floor of 1 applies.
    return std::max(1LL, open_files - kReserved);
}

void fit_open_files(Settings& settings) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    // Many idle connections are normal for a game server: allow as many descriptors as the
    // system lets this process have.
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        // rlim_cur was already overwritten with the hard limit, so after a refusal the limit in
        // force has to be read back.
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (settings.max_connections_chosen || limit.rlim_cur == RLIM_INFINITY) return;
    const long long fit = connections_that_fit(static_cast<long long>(limit.rlim_cur));
    // Only ever lowers: a limit of 4096 turns the default 20000 into 4032, while 1048576 leaves it
    // alone. The cast cannot overflow, as fit is below an int here.
    if (fit < settings.max_connections) settings.max_connections = static_cast<int>(fit);
}

}   // namespace emblem::server
