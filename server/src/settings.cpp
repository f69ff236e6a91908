/*
 * Builds the server's settings from the command line, a JSON file and the environment, and turns
 * every refused value into a one-line error. parse_command_line drives it: it parses the options
 * into locals, applies the file over the defaults, lays the given options on top, then fills in
 * the store, checks the title ids and reads the admin key. Each JSON object is read through a
 * Members, which remembers the names asked for, so finish() must come after the last of them. The
 * first error ends the reading, and members applied before it stay written in the Settings passed
 * in.
 */
#include "settings.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <boost/json.hpp>

#include "engine/command_line.h"

namespace emblem::server {
namespace json = boost::json;
using engine::Error;

// With the defaults, "Ouverture" gives Sum and every other name gives default_aggregation, which
// is Last.
Aggregation Settings::aggregation_of(const std::string& name) const {
    const auto found = statistics.find(name);
    return found == statistics.end() ? default_aggregation : found->second;
}

// A variable that is set but empty counts as unset. HOME=/srv/game without XDG_DATA_HOME gives
// sqlite:/srv/game/.local/share/emblem-server/emblem.sqlite; with neither, the path is relative to
// the working directory.
std::string default_store() {
    std::filesystem::path base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) base = data;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::filesystem::path(home) / ".local/share";
    else base = ".";
    return "sqlite:" + (base / "emblem-server" / "emblem.sqlite").string();
}

namespace {

// Walks one settings object, refusing members it does not know (a typo must not pass as a
// default) and values of the wrong type.
class Members {
public:
    // Keeps a reference to the object, so the parsed JSON must outlive this reader. `where` is the
    // prefix for error messages, such as "timeouts.", and is empty for the root.
    Members(const json::object& object, std::string where) : object_(object), where_(std::move(where)) {}

    const json::value* find(const char* name) {
        // Recorded before the lookup, so asking for a name is what makes it a known setting,
        // whether or not the file holds it.
        known_.insert(name);
        const auto found = object_.find(name);
        return found == object_.end() ? nullptr : &found->value();
    }
    // An absent member is a success that leaves `out` as it was, which is how defaults survive.
    // The other typed readers do the same, except object(), which sets its pointer to null.
    engine::Status text(const char* name, std::string& out) {
        const json::value* value = find(name);
        if (!value) return {};
        if (!value->is_string()) return wrong(name, "a text");
        out = std::string(value->get_string());
        return {};
    }
    // Resolves a relative path against `base`: with /etc/game, "key.txt" becomes
    // /etc/game/key.txt, while an absolute "/run/key" replaces the base altogether.
    engine::Status path(const char* name, std::optional<std::filesystem::path>& out,
                        const std::filesystem::path& base) {
        std::string text_value;
        if (auto status = text(name, text_value); !status) return status;
        // Asks again because text() succeeds for an absent member too; without this test a missing
        // setting would be set to the base folder itself.
        if (find(name)) out = base / text_value;
        return {};
    }
    // Takes whole JSON numbers only: 10 passes, 10.0 is stored as a double and is refused. Both
    // bounds are inclusive and must fit the type of `out`, since the value is narrowed after the
    // check.
    engine::Status integer(const char* name, std::int64_t low, std::int64_t high, auto& out) {
        const json::value* value = find(name);
        if (!value) return {};
        if (!value->is_int64() && !value->is_uint64()) return wrong(name, "an integer");
        // The parser uses the unsigned kind for numbers above the signed 64-bit range. Those turn
        // negative in the cast (18446744073709551615 becomes -1) and so fall below `low`, which is
        // 0 or 1 in every call here.
        const auto number = value->is_int64() ? value->get_int64() : static_cast<std::int64_t>(value->get_uint64());
        if (number < low || number > high)
            return Error{where_ + name + " must be from " + std::to_string(low) + " to " + std::to_string(high)};
        out = static_cast<std::remove_reference_t<decltype(out)>>(number);
        return {};
    }
    // Accepts integers as well as fractions, so both 2 and 0.5 are good rates. The value is stored
    // before the sign is checked, so after an error `out` may hold the refused number.
    engine::Status number(const char* name, double& out) {
        const json::value* value = find(name);
        if (!value) return {};
        if (!value->is_number()) return wrong(name, "a number");
        out = value->to_number<double>();
        if (out < 0) return Error{where_ + name + " must not be negative"};
        return {};
    }
    engine::Status boolean(const char* name, bool& out) {
        const json::value* value = find(name);
        if (!value) return {};
        if (!value->is_bool()) return wrong(name, "true or false");
        out = value->get_bool();
        return {};
    }
    // Replaces the list rather than adding to it: an empty array clears what was there, while an
    // absent member keeps it.
    engine::Status texts(const char* name, std::vector<std::string>& out) {
        const json::value* value = find(name);
        if (!value) return {};
        if (!value->is_array()) return wrong(name, "an array of texts");
        out.clear();
        for (const auto& item : value->get_array()) {
            if (!item.is_string()) return wrong(name, "an array of texts");
            out.emplace_back(item.get_string());
        }
        return {};
    }
    engine::Status object(const char* name, const json::object*& out) {
        const json::value* value = find(name);
        // Null tells the caller that the member is absent, so that it skips the whole section and
        // keeps its defaults.
        out = nullptr;
        if (!value) return {};
        if (!value->is_object()) return wrong(name, "an object");
        out = &value->get_object();
        return {};
    }
    // Refuses the first member nobody asked for. A new setting must be read before this call, or
    // files that name it are rejected.
    engine::Status finish() {
        for (const auto& member : object_)
            if (!known_.count(std::string(member.key())))
                return Error{where_ + std::string(member.key()) + " is not a setting"};
        return {};
    }

private:
    // Puts the section before the name, as in "timeouts.idle_seconds must be an integer".
    engine::Status wrong(const char* name, const char* what) { return Error{where_ + name + " must be " + what}; }
    const json::object& object_;
    std::string where_;
    std::set<std::string> known_;
};

// Matches the exact lower-case word; "Sum" is refused. `where` names the setting in the message.
engine::Result<Aggregation> parse_aggregation(std::string_view text, const std::string& where) {
    if (text == "last") return Aggregation::Last;
    if (text == "sum") return Aggregation::Sum;
    if (text == "max") return Aggregation::Max;
    return Error{where + " must be \"last\", \"sum\" or \"max\""};
}

// Leaves the enclosing function with the failed status. The do/while makes it a single statement,
// so it can stand under an if without braces.
#define EMBLEM_TRY(expression)                                     \
    do {                                                           \
        if (auto status_ = (expression); !status_) return status_; \
    } while (false)

// Either number may be left out: {"logins": {"burst": 10}} over the defaults keeps 2 per second
// and changes only the burst. Asking the parent through object() also marks the limit's name as
// known there.
engine::Status apply_limit(Members& parent, const char* name, AddressLimit& limit) {
    const json::object* object = nullptr;
    EMBLEM_TRY(parent.object(name, object));
    if (!object) return {};
    Members members(*object, std::string("address_limits.") + name + ".");
    EMBLEM_TRY(members.number("per_second", limit.per_second));
    EMBLEM_TRY(members.number("burst", limit.burst));
    return members.finish();
}

// Writes each member straight into `settings`, section by section, and checks for unknown names
// when a section has been read. Relative paths in the file are resolved against `base`.
engine::Status apply(const json::object& root, Settings& settings, const std::filesystem::path& base) {
    Members members(root, "");
    EMBLEM_TRY(members.text("listen", settings.listen));
    EMBLEM_TRY(members.text("store", settings.store));
    EMBLEM_TRY(members.path("admin_key_file", settings.admin_key_file, base));
    EMBLEM_TRY(members.path("seed_catalogue", settings.seed_catalogue, base));
    EMBLEM_TRY(members.path("web", settings.web_folder, base));
    EMBLEM_TRY(members.integer("threads", 0, 256, settings.threads));
    EMBLEM_TRY(members.integer("store_readers", 1, 64, settings.store_readers));
    EMBLEM_TRY(members.texts("title_ids", settings.title_ids));
    // The upper bound is 30 days, 2592000 seconds. It is written with LL to match the 64-bit
    // parameter.
    EMBLEM_TRY(members.integer("ticket_lifetime_seconds", 1, 30LL * 24 * 3600, settings.ticket_lifetime_seconds));

    // Read into a local text first, because the setting is an enum. An empty text is treated like
    // an absent one and keeps the default.
    std::string default_aggregation;
    EMBLEM_TRY(members.text("default_aggregation", default_aggregation));
    if (!default_aggregation.empty()) {
        auto parsed = parse_aggregation(default_aggregation, "default_aggregation");
        if (!parsed) return Error{parsed.error()};
        settings.default_aggregation = parsed.value();
    }
    const json::object* statistics = nullptr;
    EMBLEM_TRY(members.object("statistics", statistics));
    // The keys here are statistic names chosen by the operator, so there is no fixed list to check
    // them against and no Members reader; only the values are checked.
    if (statistics) {
        for (const auto& member : *statistics) {
            const std::string where = "statistics." + std::string(member.key());
            if (!member.value().is_string()) return Error{where + " must be \"last\", \"sum\" or \"max\""};
            auto parsed = parse_aggregation(member.value().get_string(), where);
            if (!parsed) return Error{parsed.error()};
            // Adds to the map or overwrites one entry. {"Score": "max"} leaves the built-in
            // "Ouverture" entry at Sum; changing that takes an entry of its own.
            settings.statistics[std::string(member.key())] = parsed.value();
        }
    }

    const json::object* statistic_limit = nullptr;
    EMBLEM_TRY(members.object("statistic_rate_limit", statistic_limit));
    if (statistic_limit) {
        Members limit(*statistic_limit, "statistic_rate_limit.");
        EMBLEM_TRY(limit.integer("updates", 1, 1000000, settings.statistic_updates_per_window));
        EMBLEM_TRY(limit.integer("window_seconds", 1, 86400, settings.statistic_window_seconds));
        EMBLEM_TRY(limit.finish());
    }
    const json::object* address_limits = nullptr;
    EMBLEM_TRY(members.object("address_limits", address_limits));
    if (address_limits) {
        Members limits(*address_limits, "address_limits.");
        EMBLEM_TRY(apply_limit(limits, "logins", settings.login_limit));
        EMBLEM_TRY(apply_limit(limits, "increments", settings.increment_limit));
        EMBLEM_TRY(limits.finish());
    }
    EMBLEM_TRY(members.texts("trusted_proxies", settings.trusted_proxies));
    EMBLEM_TRY(members.texts("cors_origins", settings.cors_origins));
    EMBLEM_TRY(members.boolean("web_cross_origin_isolation", settings.web_cross_origin_isolation));

    const json::object* consent = nullptr;
    EMBLEM_TRY(members.object("consent", consent));
    if (consent) {
        Members consent_members(*consent, "consent.");
        EMBLEM_TRY(consent_members.text("auto_geography", settings.consent_auto_geography));
        // Tested after the assignment, so an absent auto_geography is covered by the default
        // "eea", which passes.
        if (settings.consent_auto_geography != "eea" && settings.consent_auto_geography != "other")
            return Error{"consent.auto_geography must be \"eea\" or \"other\""};
        EMBLEM_TRY(consent_members.finish());
    }
    const json::object* timeouts = nullptr;
    EMBLEM_TRY(members.object("timeouts", timeouts));
    if (timeouts) {
        Members timeout_members(*timeouts, "timeouts.");
        EMBLEM_TRY(timeout_members.integer("request_seconds", 1, 3600, settings.request_timeout_seconds));
        EMBLEM_TRY(timeout_members.integer("idle_seconds", 1, 3600, settings.idle_timeout_seconds));
        EMBLEM_TRY(timeout_members.integer("shutdown_grace_seconds", 0, 3600, settings.shutdown_grace_seconds));
        EMBLEM_TRY(timeout_members.finish());
    }
    EMBLEM_TRY(members.integer("max_connections", 1, 1000000, settings.max_connections));
    EMBLEM_TRY(members.integer("max_connections_per_address", 1, 1000000, settings.max_connections_per_address));
    // Remembers that the number came from the file, even if it equals the default, so that
    // fit_open_files leaves it alone.
    if (members.find("max_connections")) settings.max_connections_chosen = true;
    EMBLEM_TRY(members.boolean("log_requests", settings.log_requests));
    EMBLEM_TRY(members.text("metrics_open_to", settings.metrics_open_to));
    // Runs whether or not the member was given; the default "loopback" passes.
    if (settings.metrics_open_to != "loopback" && settings.metrics_open_to != "anyone")
        return Error{"metrics_open_to must be \"loopback\" or \"anyone\""};

    const json::object* sqlite = nullptr;
    EMBLEM_TRY(members.object("sqlite", sqlite));
    if (sqlite) {
        Members sqlite_members(*sqlite, "sqlite.");
        std::string synchronous;
        EMBLEM_TRY(sqlite_members.text("synchronous", synchronous));
        // As with default_aggregation, an empty text keeps the setting as it is.
        if (!synchronous.empty()) {
            if (synchronous != "full" && synchronous != "normal")
                return Error{"sqlite.synchronous must be \"full\" or \"normal\""};
            settings.sqlite_synchronous_full = synchronous == "full";
        }
        EMBLEM_TRY(sqlite_members.finish());
    }
    const json::object* batch = nullptr;
    EMBLEM_TRY(members.object("batch", batch));
    if (batch) {
        Members batch_members(*batch, "batch.");
        EMBLEM_TRY(batch_members.integer("window_microseconds", 0, 100000, settings.batch_window_microseconds));
        EMBLEM_TRY(batch_members.integer("max_operations", 1, 100000, settings.max_batch));
        EMBLEM_TRY(batch_members.finish());
    }
    // The root is checked last, once every section name has been asked for, including those the
    // file does not hold.
    return members.finish();
}

// Reads the whole file with its bytes unchanged. An empty file gives an empty text, not an error;
// both callers then refuse it, one as invalid JSON, the other as an empty key.
engine::Result<std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Error{"cannot read " + file.string()};
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file wins over the environment, which is looked at only when no file is named. With neither,
// the key stays empty, passes both checks below and leaves the admin routes closed.
engine::Status read_admin_key(Settings& settings) {
    if (settings.admin_key_file) {
        auto text = read_file(*settings.admin_key_file);
        if (!text) return Error{"admin key file: " + text.error()};
        std::string key = text.release();
        // Editors and echo end a file with a newline, which is not part of the key. Only the end
        // is trimmed; a leading blank is refused further down.
        while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        // Without this an empty file would count as no key and close the admin routes without a
        // word.
        if (key.empty()) return Error{"admin key file " + settings.admin_key_file->string() + " is empty"};
        settings.admin_key = std::move(key);
    } else if (const char* key = std::getenv("EMBLEM_ADMIN_KEY"); key && *key) {
        settings.admin_key = key;
    }
    if (!settings.admin_key.empty() && settings.admin_key.size() < 16)
        return Error{"the admin key must be at least 16 characters long"};
    // Accepts 0x21 to 0x7E, so a blank within the key, a control character or a byte of a
    // non-ASCII letter is an error.
    for (unsigned char c : settings.admin_key)
        if (c <= 0x20 || c >= 0x7F) return Error{"the admin key must be printable ASCII without blanks"};
    return {};
}

}   // namespace

// Applies only the JSON: no command line, no default store, no admin key and no check of the title
// ids. With an empty base, relative paths stay as written. After an error `settings` may be partly
// changed.
engine::Status apply_settings_json(const std::string& text, Settings& settings) {
    boost::system::error_code error;
    json::value root = json::parse(text, error);
    if (error) return Error{"settings file is not valid JSON: " + error.message()};
    if (!root.is_object()) return Error{"settings file must hold a JSON object"};
    return apply(root.get_object(), settings, {});
}

// Starts from fresh defaults on each call, so a setting removed from the file returns to its
// default on a reload. An error drops the half-filled result.
engine::Result<ParsedCommandLine> parse_command_line(int argc, char** argv) {
    ParsedCommandLine parsed;
    Settings& settings = parsed.settings;
    // The options land in locals rather than in `settings`, because the file is read after the
    // command line is parsed and would otherwise overwrite them.
    std::string listen, store, admin_key_file, config, seed_catalogue, web, port_file;
    int threads = 0;
    CLI::App app(
        "emblem-server: the online services of Emblem (login, statistics, title data, find counters,\n"
        "the board, house ads and consent) on one port. The admin key comes from --admin-key-file or\n"
        "the environment variable EMBLEM_ADMIN_KEY. SIGHUP reads the settings file again.");
    engine::command_line::Prepare(app, "emblem-server", EMBLEM_VERSION);
    app.add_option("--listen", listen, "Address and port to listen on (default 127.0.0.1:8750; port 0: any)")
        ->type_name("ADDRESS:PORT");
    app.add_option("--store", store, "The store: sqlite:PATH or postgresql://... (default under $XDG_DATA_HOME)")
        ->type_name("STORE");
    app.add_option("--admin-key-file", admin_key_file, "File holding the admin key")->type_name("FILE");
    app.add_option("--config", config, "The JSON settings file (docs/server.md)")->type_name("FILE");
    app.add_option("--seed-catalogue", seed_catalogue, "Create the missing find counters of a catalogue at start")
        ->type_name("FILE");
    app.add_option("--web", web, "Also serve the web game's files from DIR")->type_name("DIR");
    app.add_option("--threads", threads, "I/O threads (0: one per core, at most 8)")
        ->type_name("N")
        ->check([](const std::string& text) {
            char* end = nullptr;
            const long value = std::strtol(text.c_str(), &end, 10);
            return !text.empty() && !*end && value >= 0 && value <= 256 ? std::string() : "must be from 0 to 256";
        });
    app.add_option("--port-file", port_file, "Write the port listened on into FILE once listening")->type_name("FILE");
    std::ostringstream out, err;
    // A value here means there is nothing to run: 0 after help or version, anything else after a
    // usage error. The settings are left at their defaults then, so callers must look at `launch`
    // before using them.
    if (auto done = engine::command_line::Parse(app, argc, argv, out, err)) {
        parsed.launch = *done == 0 ? Launch::Printed : Launch::UsageError;
        parsed.text = *done == 0 ? out.str() : err.str();
        return parsed;
    }
    if (app.count("--config")) {
        auto text = read_file(config);
        if (!text) return Error{"settings: " + text.error()};
        boost::system::error_code error;
        json::value root = json::parse(text.value(), error);
        if (error) return Error{"settings file " + config + " is not valid JSON: " + error.message()};
        if (!root.is_object()) return Error{"settings file " + config + " must hold a JSON object"};
        // Made absolute first, so that a bare "server.json" yields the current folder. Paths
        // inside the file are then relative to the file's own folder.
        const auto base = std::filesystem::absolute(config).parent_path();
        if (auto status = apply(root.get_object(), settings, base); !status)
            return Error{"settings file " + config + ": " + status.error()};
        settings.config_file = std::filesystem::absolute(config);
    }
    // The command line wins over the settings file.
    if (app.count("--listen")) settings.listen = listen;
    if (app.count("--store")) settings.store = store;
    // Paths given as options are kept as typed and so are relative to the working directory,
    // unlike those from the settings file.
    if (app.count("--admin-key-file")) settings.admin_key_file = admin_key_file;
    if (app.count("--seed-catalogue")) settings.seed_catalogue = seed_catalogue;
    if (app.count("--web")) settings.web_folder = web;
    if (app.count("--port-file")) settings.port_file = port_file;
    // count() rather than the value decides, so an explicit --threads 0 still overrides a number
    // in the file.
    if (app.count("--threads")) settings.threads = threads;
    // Filled in only after both sources had their say, and before the prefix check, which an empty
    // store would fail.
    if (settings.store.empty()) settings.store = default_store();
    if (!settings.store.starts_with("sqlite:") && !settings.store.starts_with("postgresql://") &&
        !settings.store.starts_with("postgres://"))
        return Error{"--store must be sqlite:PATH or postgresql://..."};
    // An empty list passes and means that no title is singled out; an empty id within the list is
    // an error.
    for (const auto& title : settings.title_ids) {
        bool good = !title.empty() && title.size() <= 64;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold for non-ASCII bytes.
        for (char c : title) good = good && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-');
        if (!good) return Error{"title_ids: \"" + title + "\" is not 1 to 64 characters of A-Z a-z 0-9 _ -"};
    }
    // Must follow the overrides above, as the key file may be named by the settings file or by an
    // option.
    if (auto status = read_admin_key(settings); !status) return Error{status.error()};
    return parsed;
}

}   // namespace emblem::server
