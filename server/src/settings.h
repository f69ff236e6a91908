#pragma once
// The server's settings: the command line, over a JSON settings file (--config FILE), over the
// defaults. docs/server.md describes every member.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/result.h"

namespace emblem::server {

enum class Aggregation { Last, Sum, Max };

/// A token bucket per client address: `per_second` tokens flow in, at most `burst` wait.
/// A rate of 0 turns the limit off.
struct AddressLimit {
    double per_second = 0;
    double burst = 0;
};

struct Settings {
    std::string listen = "127.0.0.1:8750";
    /// "sqlite:PATH" or "postgresql://..." (also "postgres://...").
    std::string store;
    std::optional<std::filesystem::path> admin_key_file;
    std::optional<std::filesystem::path> seed_catalogue;
    std::optional<std::filesystem::path> web_folder;
    std::optional<std::filesystem::path> port_file;
    int threads = 0;   // 0: one per core, at most 8
    int store_readers = 4;

    std::vector<std::string> title_ids;   // empty: every well-formed title id is accepted
    std::int64_t ticket_lifetime_seconds = 24 * 3600;
    std::map<std::string, Aggregation> statistics{{"Ouverture", Aggregation::Sum}};
    Aggregation default_aggregation = Aggregation::Last;

    int statistic_updates_per_window = 30;
    int statistic_window_seconds = 120;
    AddressLimit login_limit{2, 60};
    AddressLimit increment_limit{50, 500};
    std::vector<std::string> trusted_proxies;

    std::vector<std::string> cors_origins;
    bool web_cross_origin_isolation = false;

    std::string consent_auto_geography = "eea";

    int request_timeout_seconds = 10;
    int idle_timeout_seconds = 60;
    int max_connections = 20000;
    int max_connections_per_address = 512;
    bool max_connections_chosen = false;   // named in the settings file, not the default
    int shutdown_grace_seconds = 10;
    bool log_requests = false;

    bool sqlite_synchronous_full = true;
    int batch_window_microseconds = 0;
    int max_batch = 4096;

    /// Who may read /metrics without the admin key: "loopback" (requests from this machine) or
    /// "anyone". Everyone else needs the admin key.
    std::string metrics_open_to = "loopback";
    /// The settings file read at start (absolute), read again on SIGHUP.
    std::optional<std::filesystem::path> config_file;

    /// The admin key (from the file or EMBLEM_ADMIN_KEY); empty: the admin routes are closed.
    std::string admin_key;

    Aggregation aggregation_of(const std::string& name) const;
};

/// What the command line asked for besides running: Printed (--help or --version, the text for
/// standard output) or UsageError (the text for standard error, exit status 2).
enum class Launch { Run, Printed, UsageError };

struct ParsedCommandLine {
    Launch launch = Launch::Run;
    Settings settings;
    std::string text;
};

/// Reads the command line, the settings file it names and the admin key. A failure's message
/// is one line for the operator.
engine::Result<ParsedCommandLine> parse_command_line(int argc, char** argv);
/// Applies the members of a settings file's JSON text over `settings`.
engine::Status apply_settings_json(const std::string& text, Settings& settings);
/// The default store: sqlite: under $XDG_DATA_HOME (or ~/.local/share)/emblem-server/.
std::string default_store();

}   // namespace emblem::server
