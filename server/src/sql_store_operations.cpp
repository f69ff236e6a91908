#include "sql_store_operations.h"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <tuple>

namespace emblem::server {
namespace {

using engine::Error;
using engine::Status;

#define EMBLEM_SQL(variable, expression) \
    auto variable = (expression);        \
    if (!variable) return Error {        \
            variable.error()             \
        }

// Schema versions, oldest first: version N is reached by running step N-1. Columns are
// declared so that SQLite and PostgreSQL read the same text.
const char* const kMigrations[] = {
    // 1: players and their tickets and statistics, title data, find counters, boards.
    "CREATE TABLE players (id TEXT PRIMARY KEY, title_id TEXT NOT NULL, custom_id TEXT NOT NULL,"
    " created_at BIGINT NOT NULL, UNIQUE (title_id, custom_id));"
    "CREATE TABLE tickets (hash TEXT PRIMARY KEY, player_id TEXT NOT NULL REFERENCES players(id),"
    " expires_at BIGINT NOT NULL);"
    "CREATE INDEX tickets_by_expiry ON tickets (expires_at);"
    "CREATE TABLE player_statistics (player_id TEXT NOT NULL REFERENCES players(id), name TEXT NOT NULL,"
    " value BIGINT NOT NULL, updated_at BIGINT NOT NULL, PRIMARY KEY (player_id, name));"
    "CREATE INDEX player_statistics_by_name ON player_statistics (name);"
    "CREATE TABLE statistic_updates (player_id TEXT NOT NULL, at_ms BIGINT NOT NULL);"
    "CREATE INDEX statistic_updates_by_player ON statistic_updates (player_id, at_ms);"
    "CREATE TABLE title_data (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE counters (path TEXT PRIMARY KEY, value BIGINT NOT NULL);"
    "CREATE TABLE boards (public_code TEXT PRIMARY KEY, private_hash TEXT NOT NULL UNIQUE, created_at BIGINT NOT NULL);"
    "CREATE TABLE board_entries (public_code TEXT NOT NULL REFERENCES boards(public_code), entry TEXT NOT NULL,"
    " total BIGINT NOT NULL, updated_at BIGINT NOT NULL, PRIMARY KEY (public_code, entry));",
    // 2: house ads and their event figures.
    "CREATE TABLE ads (id TEXT PRIMARY KEY, unit TEXT NOT NULL, format TEXT NOT NULL, image_url TEXT NOT NULL,"
    " click_url TEXT NOT NULL, seconds INTEGER NOT NULL, keyword TEXT NOT NULL, active INTEGER NOT NULL,"
    " created_at BIGINT NOT NULL, impressions BIGINT NOT NULL DEFAULT 0, clicks BIGINT NOT NULL DEFAULT 0,"
    " rewards BIGINT NOT NULL DEFAULT 0);"
    "CREATE INDEX ads_by_unit ON ads (unit, format);",
    // 3: the language an ad is written in ('' for an ad in no language or in pictures only).
    "ALTER TABLE ads ADD COLUMN language TEXT NOT NULL DEFAULT '';",
    // 4: the statistic updates past their window are swept by their time, a few per batch.
    "CREATE INDEX statistic_updates_by_time ON statistic_updates (at_ms);",
    // 5: each player's number of rows in statistic_updates, kept with them (its window's count
    // is that number less the rows that have aged out), and the time up to which its rows are
    // deleted.
    "ALTER TABLE players ADD COLUMN updates_kept BIGINT NOT NULL DEFAULT 0;"
    "ALTER TABLE players ADD COLUMN updates_deleted_to BIGINT NOT NULL DEFAULT 0;"
    "UPDATE players SET updates_kept ="
    " (SELECT COUNT(*) FROM statistic_updates WHERE statistic_updates.player_id = players.id);",
};

constexpr std::int64_t kLargest = INT32_MAX;

// Counters.
const char* const kIncrement =
    "UPDATE counters SET value = value + $2 WHERE path = $1 AND value <= 2147483647 - $2 RETURNING value";
const char* const kCounterForUpdate = "SELECT value FROM counters WHERE path = $1 FOR UPDATE";
const char* const kCounterValue = "SELECT value FROM counters WHERE path = $1";
const char* const kCounterValues = "SELECT path, value FROM counters WHERE path = ANY($1::text[])";
const char* const kUpdateCounter = "UPDATE counters SET value = $2 WHERE path = $1";
const char* const kSetCounter =
    "INSERT INTO counters (path, value) VALUES ($1, $2) ON CONFLICT (path) DO UPDATE SET value = excluded.value";
const char* const kSeedCounter =
    "INSERT INTO counters (path, value) VALUES ($1, $2) ON CONFLICT (path) DO NOTHING RETURNING path";
// Players and tickets.
const char* const kFindPlayer = "SELECT id FROM players WHERE title_id = $1 AND custom_id = $2";
const char* const kCreatePlayer =
    "INSERT INTO players (id, title_id, custom_id, created_at) VALUES ($1, $2, $3, $4)"
    " ON CONFLICT (title_id, custom_id) DO NOTHING RETURNING id";
const char* const kAddTicket = "INSERT INTO tickets (hash, player_id, expires_at) VALUES ($1, $2, $3)";
const char* const kDropExpiredTickets =
    "DELETE FROM tickets WHERE hash IN (SELECT hash FROM tickets WHERE expires_at <= $1 LIMIT 100)";
const char* const kTicketPlayer = "SELECT player_id FROM tickets WHERE hash = $1 AND expires_at > $2";
// Statistics. SQLite runs each statement once per row, in-process; PostgreSQL runs each step of
// a batch as one statement, its rows in arrays ($1::text[], ...), one round trip a step.
// A refused player's updates in the window, read no further than the limit ($3): the oldest of
// those is when the next update is allowed.
const char* const kUpdatesInWindow =
    "SELECT COUNT(*), MIN(at_ms) FROM (SELECT at_ms FROM statistic_updates WHERE player_id = $1 AND at_ms > $2"
    " ORDER BY at_ms DESC LIMIT $3) AS recent";
// The players of the oldest update rows up to $1, $2 of them at most, each with the newest of
// its rows among them: a range of the time index, so that neither store reads the whole table.
const char* const kIdleUpdates =
    "SELECT player_id, MAX(at_ms) FROM (SELECT player_id, at_ms FROM statistic_updates WHERE at_ms <= $1"
    " ORDER BY at_ms LIMIT $2) AS oldest GROUP BY player_id";
// The player of a ticket still valid at its time: (hash, player).
const char* const kTicketsPlayer = "SELECT hash, player_id FROM tickets WHERE hash = $1 AND expires_at > $2";
// A player's row, locked, with its number of update rows and the time up to which those are
// deleted: (player, number, time).
const char* const kLockPlayer = "SELECT id, updates_kept, updates_deleted_to FROM players WHERE id = $1 FOR UPDATE";
// A player's update rows after the time up to which they were deleted ($2) and up to its new
// one ($3) deleted: (player, 1) for each. Read from the old time on, the index's range holds
// none of the rows deleted before (PostgreSQL leaves them in its indexes for a while).
const char* const kExpireUpdates =
    "DELETE FROM statistic_updates WHERE player_id = $1 AND at_ms > $2 AND at_ms <= $3 RETURNING player_id, 1";
const char* const kAddUpdate = "INSERT INTO statistic_updates (player_id, at_ms) VALUES ($1, $2)";
const char* const kAddPlayerUpdates =
    "UPDATE players SET updates_kept = updates_kept + $2, updates_deleted_to = $3 WHERE id = $1";
#define EMBLEM_SET_STATISTIC \
    "INSERT INTO player_statistics (player_id, name, value, updated_at) VALUES ($1, $2, $3, $4)"
#define EMBLEM_SET_STATISTICS(a, b, c, d)                                                                           \
    "INSERT INTO player_statistics (player_id, name, value, updated_at) SELECT * FROM unnest($" #a "::text[], $" #b \
    "::text[], $" #c "::bigint[], $" #d "::bigint[])"
#define EMBLEM_LAST \
    " ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at"
#define EMBLEM_SUM                                                                         \
    " ON CONFLICT (player_id, name) DO UPDATE SET value ="                                 \
    " LEAST(GREATEST(player_statistics.value + excluded.value, -2147483648), 2147483647)," \
    " updated_at = excluded.updated_at"
#define EMBLEM_MAX                                                                                            \
    " ON CONFLICT (player_id, name) DO UPDATE SET value = GREATEST(player_statistics.value, excluded.value)," \
    " updated_at = excluded.updated_at"
const char* const kSetStatisticLast = EMBLEM_SET_STATISTIC EMBLEM_LAST;
const char* const kSetStatisticSum = EMBLEM_SET_STATISTIC EMBLEM_SUM;
const char* const kSetStatisticMax = EMBLEM_SET_STATISTIC EMBLEM_MAX;
// PostgreSQL, first step: the tickets' players with the tickets' ends ('ticket', hash, player,
// end), the idle rows' players as kIdleUpdates finds them ('idle', player, '', time). And a batch
// touches a few rows of large tables, each found by its index: PostgreSQL kept the plan of a
// statement made while the tables were small (a scan of the whole table, a hash join) long
// after they had grown, so the statements after this one, to the transaction's end, are
// planned with indexes only.
const char* const kLookUp =
    "SELECT 'plan', set_config('enable_seqscan', 'off', true) || set_config('enable_hashjoin', 'off', true)"
    " || set_config('enable_mergejoin', 'off', true) || set_config('enable_bitmapscan', 'off', true), '', 0::bigint"
    " UNION ALL SELECT 'ticket', hash, player_id, expires_at FROM tickets WHERE hash = ANY($1::text[])"
    " UNION ALL SELECT 'idle', player_id, '', MAX(at_ms) FROM (SELECT player_id, at_ms FROM statistic_updates"
    " WHERE at_ms <= $2 ORDER BY at_ms LIMIT $3) AS oldest GROUP BY player_id";
// PostgreSQL, second step: the players ($1) locked in the order of their ids, and each one's
// update rows deleted after the time up to which they were deleted (from the first for a swept
// one, $3 = 1) up to the later of that time and $2: (player, number, time deleted to before,
// rows deleted). A player's rows are touched only once it is locked.
const char* const kLockAndExpire =
    "WITH locked AS (SELECT id, updates_kept, updates_deleted_to FROM players WHERE id = ANY($1::text[])"
    " ORDER BY id COLLATE \"C\" FOR UPDATE),"
    " gone AS (DELETE FROM statistic_updates s USING locked l, unnest($1::text[], $2::bigint[], $3::integer[])"
    " AS e(id, through, swept) WHERE e.id = l.id AND s.player_id = e.id"
    " AND s.at_ms > CASE WHEN e.swept = 1 THEN -9223372036854775807 - 1 ELSE l.updates_deleted_to END"
    " AND s.at_ms <= GREATEST(e.through, l.updates_deleted_to) RETURNING s.player_id)"
    " SELECT l.id, l.updates_kept, l.updates_deleted_to, (SELECT COUNT(*) FROM gone g WHERE g.player_id = l.id)"
    " FROM locked l";
// PostgreSQL, last step: the update rows added ($1, $2), the players' numbers and times ($3-$5),
// and the values per aggregation: last ($6-$9), sum ($10-$13), max ($14-$17), each statistic
// at most once (a statement cannot change a row twice).
#define EMBLEM_SET_ALL                                                \
    "last AS (" EMBLEM_SET_STATISTICS(6, 7, 8, 9) EMBLEM_LAST         \
        "),"                                                          \
        " sums AS (" EMBLEM_SET_STATISTICS(10, 11, 12, 13) EMBLEM_SUM \
        "),"                                                          \
        " maxima AS (" EMBLEM_SET_STATISTICS(14, 15, 16, 17) EMBLEM_MAX ")"
const char* const kWriteAll =
    "WITH added AS (INSERT INTO statistic_updates (player_id, at_ms) SELECT * FROM unnest($1::text[], $2::bigint[])),"
    " kept AS (UPDATE players p SET updates_kept = p.updates_kept + d.added, updates_deleted_to = d.deleted_to"
    " FROM unnest($3::text[], $4::bigint[], $5::bigint[]) AS d(id, added, deleted_to) WHERE p.id = "
    "d.id), " EMBLEM_SET_ALL " SELECT 1";
#undef EMBLEM_SET_ALL
#undef EMBLEM_SET_STATISTIC
#undef EMBLEM_SET_STATISTICS
#undef EMBLEM_LAST
#undef EMBLEM_SUM
#undef EMBLEM_MAX
const char* const kAggregate =
    "SELECT COUNT(*), COALESCE(SUM(value), 0), MAX(value) FROM player_statistics WHERE name = $1";
// Title data.
const char* const kClearTitleData = "DELETE FROM title_data";
const char* const kAddTitleData = "INSERT INTO title_data (key, value) VALUES ($1, $2)";
const char* const kTitleData = "SELECT key, value FROM title_data ORDER BY key";
// Boards.
const char* const kCreateBoard = "INSERT INTO boards (public_code, private_hash, created_at) VALUES ($1, $2, $3)";
const char* const kBoardOfPrivate = "SELECT public_code FROM boards WHERE private_hash = $1";
const char* const kWriteEntry =
    "INSERT INTO board_entries (public_code, entry, total, updated_at) VALUES ($1, $2, $3, $4)"
    " ON CONFLICT (public_code, entry) DO UPDATE SET total = excluded.total, updated_at = excluded.updated_at";
// No row: no such board; NULLs: the entry was never written.
const char* const kReadEntry =
    "SELECT e.total, e.updated_at FROM boards b"
    " LEFT JOIN board_entries e ON e.public_code = b.public_code AND e.entry = $2 WHERE b.public_code = $1";
// Many (board, entry) pairs at once: a row per pair, by its place in the arrays.
const char* const kReadEntries =
    "SELECT q.n, CASE WHEN b.public_code IS NULL THEN 0 ELSE 1 END, e.total, e.updated_at"
    " FROM unnest($1::text[], $2::text[]) WITH ORDINALITY AS q(code, entry, n)"
    " LEFT JOIN boards b ON b.public_code = q.code"
    " LEFT JOIN board_entries e ON e.public_code = b.public_code AND e.entry = q.entry";
// Ads.
const char* const kAddAd =
    "INSERT INTO ads (id, unit, format, image_url, click_url, seconds, keyword, active, created_at, language)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, 1, $8, $9)";
const char* const kRemoveAd = "UPDATE ads SET active = 0 WHERE id = $1 AND active = 1 RETURNING id";
const char* const kCountImpressions = "UPDATE ads SET impressions = impressions + $2 WHERE id = $1 RETURNING id";
const char* const kCountClicks = "UPDATE ads SET clicks = clicks + $2 WHERE id = $1 RETURNING id";
const char* const kCountRewards = "UPDATE ads SET rewards = rewards + $2 WHERE id = $1 RETURNING id";
const char* const kPickAds =
    "SELECT id, unit, format, image_url, click_url, seconds, keyword, language FROM ads"
    " WHERE unit = $1 AND format = $2 AND active = 1 AND (keyword = '' OR keyword = $3) ORDER BY id";
const char* const kReportAds =
    "SELECT id, unit, format, image_url, click_url, seconds, keyword, language, impressions, clicks, rewards, active"
    " FROM ads ORDER BY created_at, id";

std::int64_t integer(const SqlValue& value) { return sql_integer(value).value_or(0); }

// An array parameter in PostgreSQL's literal form, {"a","b"}: the text of every item quoted,
// its quotes and backslashes escaped.
template <typename Items, typename TextOf>
std::string array_literal(const Items& items, TextOf text_of) {
    std::string array = "{";
    for (const auto& item : items) {
        if (array.size() > 1) array += ',';
        array += '"';
        for (const char c : text_of(item)) {
            if (c == '"' || c == '\\') array += '\\';
            array += c;
        }
        array += '"';
    }
    array += '}';
    return array;
}

std::string text_array(const std::vector<const std::string*>& texts) {
    return array_literal(texts, [](const std::string* text) -> const std::string& { return *text; });
}

// The increments of one counter in a batch share one UPDATE; each request gets its own value
// of the range that UPDATE added.
Status run_increments(SqlConnection& connection, std::map<std::string, std::vector<IncrementOperation*>>& by_path) {
    if (by_path.empty()) return {};
    std::vector<SqlParameters> sets;
    sets.reserve(by_path.size());
    for (const auto& [path, operations] : by_path) sets.push_back({path, static_cast<std::int64_t>(operations.size())});
    EMBLEM_SQL(results, connection.run_many(kIncrement, sets));
    std::size_t index = 0;
    for (auto& [path, operations] : by_path) {
        const SqlRows& rows = results.value()[index++];
        const auto count = static_cast<std::int64_t>(operations.size());
        if (!rows.empty()) {
            const std::int64_t last = integer(rows[0][0]);
            for (std::int64_t i = 0; i < count; ++i)
                operations[i]->result = {Outcome::Ok, static_cast<std::int32_t>(last - count + 1 + i)};
            continue;
        }
        // Absent, or the whole range does not fit: take what fits, one by one, in order.
        EMBLEM_SQL(current, connection.run(kCounterForUpdate, {path}));
        if (current.value().empty()) {
            for (auto* operation : operations) operation->result = {Outcome::NotFound, 0};
            continue;
        }
        std::int64_t value = integer(current.value()[0][0]);
        const std::int64_t start = value;
        for (auto* operation : operations) {
            if (value >= kLargest) operation->result = {Outcome::Overflow, 0};
            else operation->result = {Outcome::Ok, static_cast<std::int32_t>(++value)};
        }
        if (value != start) {
            EMBLEM_SQL(updated, connection.run(kUpdateCounter, {path, value}));
        }
    }
    return {};
}

Status run_ad_events(SqlConnection& connection,
                     std::map<std::pair<std::string, AdEvent>, std::vector<AdEventOperation*>>& by_ad) {
    // One statement per kind of event for every ad it counts (one round trip on PostgreSQL).
    const AdEvent kinds[] = {AdEvent::Impression, AdEvent::Click, AdEvent::Reward};
    const char* const statements[] = {kCountImpressions, kCountClicks, kCountRewards};
    for (int kind = 0; kind < 3; ++kind) {
        std::vector<SqlParameters> sets;
        std::vector<std::vector<AdEventOperation*>*> counted;
        for (auto& [key, operations] : by_ad) {
            if (key.second != kinds[kind]) continue;
            sets.push_back({key.first, static_cast<std::int64_t>(operations.size())});
            counted.push_back(&operations);
        }
        if (sets.empty()) continue;
        EMBLEM_SQL(results, connection.run_many(statements[kind], sets));
        for (std::size_t i = 0; i < counted.size(); ++i) {
            const Outcome outcome = results.value()[i].empty() ? Outcome::NotFound : Outcome::Ok;
            for (auto* operation : *counted[i]) operation->result = outcome;
        }
    }
    return {};
}

Status run(SqlConnection& connection, LoginOperation& operation) {
    const LoginRequest& request = operation.request;
    EMBLEM_SQL(found, connection.run(kFindPlayer, {request.title_id, request.custom_id}));
    std::string player_id;
    bool created = false;
    if (!found.value().empty()) {
        player_id = sql_text(found.value()[0][0]);
    } else if (!request.create_account) {
        operation.result = {Outcome::NotFound, {}, false};
        return {};
    } else {
        EMBLEM_SQL(inserted, connection.run(kCreatePlayer,
                                            {request.new_player_id, request.title_id, request.custom_id, request.now}));
        if (!inserted.value().empty()) {
            player_id = request.new_player_id;
            created = true;
        } else {
            // Another server created the same device's player at the same moment.
            EMBLEM_SQL(again, connection.run(kFindPlayer, {request.title_id, request.custom_id}));
            if (again.value().empty()) return Error{"login: the player vanished"};
            player_id = sql_text(again.value()[0][0]);
        }
    }
    EMBLEM_SQL(expired, connection.run(kDropExpiredTickets, {request.now}));
    EMBLEM_SQL(ticket, connection.run(kAddTicket, {request.ticket_hash, player_id, request.expires_at}));
    operation.result = {Outcome::Ok, player_id, created};
    return {};
}

// One column of the sets as an array parameter.
std::string array_of(const std::vector<SqlParameters>& sets, std::size_t column) {
    return array_literal(sets, [column](const SqlParameters& set) { return sql_text(set[column]); });
}

// The columns of the sets as PostgreSQL arrays, added to `parameters`.
void add_arrays(SqlParameters& parameters, const std::vector<SqlParameters>& sets, std::size_t columns) {
    for (std::size_t column = 0; column < columns; ++column) parameters.emplace_back(array_of(sets, column));
}

// `sql` once per set, in order, and the rows of all together.
engine::Result<SqlRows> run_each(SqlConnection& connection, const char* sql, const std::vector<SqlParameters>& sets) {
    SqlRows rows;
    if (sets.empty()) return rows;
    auto results = connection.run_many(sql, sets);
    if (!results) return engine::Error{results.error()};
    for (auto& result : results.value())
        for (auto& row : result) rows.push_back(std::move(row));
    return rows;
}

// The statistic updates of a batch. Each player's row keeps the number of its rows in
// statistic_updates and the time up to which they are deleted, so that its updates in the window
// are that number less the ones that have left the window since, deleted as they are counted: a
// batch reads only what has aged out since the player's last update, never the whole window.
// The players' rows are locked in the order of their ids (as every server takes them) before any
// of their update rows is touched, and every row deleted is taken off its player's number in the
// same transaction, so two servers on one database keep it exact. The updates of one player in
// one batch count against its window in order. On PostgreSQL a batch is three statements (one
// round trip each), whatever its size.
Status run_statistics(SqlConnection& connection, const std::vector<StatisticsOperation*>& operations) {
    if (operations.empty()) return {};
    const bool postgres = connection.takes_arrays();    // the statements below for PostgreSQL
    std::map<std::string, std::int64_t> ticket_times;   // ticket hash -> the time it must be valid at
    std::int64_t sweep_before = INT64_MAX;
    for (auto* operation : operations) {
        const auto& request = operation->request;
        ticket_times.emplace(request.ticket_hash, request.now_ms / 1000);
        sweep_before =
            std::min(sweep_before, request.now_ms - 2 * static_cast<std::int64_t>(request.window_seconds) * 1000);
    }
    // The rows of players who have not updated for long (two windows and more): the oldest of
    // them, a few more than the batch adds, are deleted with the players' own.
    const auto sweep_rows = static_cast<std::int64_t>(2 * operations.size() + 64);
    std::map<std::string, std::string> player_of_ticket;
    std::map<std::string, std::int64_t> idle;   // player -> the newest of its idle rows
    if (postgres) {
        std::vector<SqlParameters> hashes;
        for (const auto& [hash, time] : ticket_times) hashes.push_back({hash});
        SqlParameters parameters;
        add_arrays(parameters, hashes, 1);
        parameters.insert(parameters.end(), {sweep_before, sweep_rows});
        EMBLEM_SQL(found, connection.run(kLookUp, parameters));
        for (const auto& row : found.value()) {
            const std::string kind = sql_text(row.at(0));
            if (kind == "ticket" && integer(row.at(3)) > ticket_times.at(sql_text(row.at(1))))
                player_of_ticket.emplace(sql_text(row.at(1)), sql_text(row.at(2)));
            else if (kind == "idle") idle.emplace(sql_text(row.at(1)), integer(row.at(3)));
        }
    } else {
        std::vector<SqlParameters> ticket_sets;
        for (const auto& [hash, time] : ticket_times) ticket_sets.push_back({hash, time});
        EMBLEM_SQL(tickets, run_each(connection, kTicketsPlayer, ticket_sets));
        for (const auto& row : tickets.value()) player_of_ticket.emplace(sql_text(row.at(0)), sql_text(row.at(1)));
        EMBLEM_SQL(oldest, connection.run(kIdleUpdates, {sweep_before, sweep_rows}));
        for (const auto& row : oldest.value()) idle.emplace(sql_text(row.at(0)), integer(row.at(1)));
    }

    struct Player {
        std::int64_t window_start = 0;   // of its first update in the batch
        std::int64_t limit = 0;
        std::int64_t through = INT64_MIN;   // its update rows up to this time are deleted by this batch
        bool swept = false;                 // among the idle rows' players
        std::int64_t deleted_to = 0;        // as its row said
        std::int64_t in_window = 0;
        std::int64_t added = 0, expired = 0;
        std::optional<std::int64_t> first_added;
        bool refused = false;
    };
    std::map<std::string, Player> players;
    std::vector<const std::string*> player_of(operations.size(), nullptr);
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const auto& request = operations[i]->request;
        const auto found = player_of_ticket.find(request.ticket_hash);
        if (found == player_of_ticket.end()) continue;
        const auto window_start = request.now_ms - static_cast<std::int64_t>(request.window_seconds) * 1000;
        Player fresh;
        fresh.window_start = fresh.through = window_start;
        fresh.limit = request.window_limit;
        player_of[i] = &players.try_emplace(found->second, fresh).first->first;
    }
    for (const auto& [id, newest] : idle) {
        auto& player = players[id];
        player.through = std::max(player.through, newest);
        player.swept = true;
    }
    if (players.empty()) {
        for (auto* operation : operations) operation->result = {Outcome::Unauthorized, 0, 0};
        return {};
    }

    // Locked, then their rows that left the window deleted and counted. A swept player's rows
    // are deleted from the first on: one written after its last deletion with an older time (a
    // clock set back) would stay among the oldest rows for ever.
    if (postgres) {
        std::vector<SqlParameters> sets;
        sets.reserve(players.size());
        for (const auto& [id, player] : players)
            sets.push_back({id, player.through, static_cast<std::int64_t>(player.swept ? 1 : 0)});
        SqlParameters parameters;
        add_arrays(parameters, sets, 3);
        EMBLEM_SQL(locked, connection.run(kLockAndExpire, parameters));
        for (const auto& row : locked.value()) {
            auto& player = players.at(sql_text(row.at(0)));
            player.deleted_to = integer(row.at(2));
            player.expired = integer(row.at(3));
            player.in_window = integer(row.at(1)) - player.expired;
        }
    } else {
        std::vector<SqlParameters> lock_sets, expire_sets;
        lock_sets.reserve(players.size());
        expire_sets.reserve(players.size());
        for (const auto& [id, player] : players) lock_sets.push_back({id});
        EMBLEM_SQL(locked, run_each(connection, kLockPlayer, lock_sets));
        for (const auto& row : locked.value()) {
            auto& player = players.at(sql_text(row.at(0)));
            player.in_window = integer(row.at(1));
            player.deleted_to = integer(row.at(2));
        }
        for (const auto& [id, player] : players)
            expire_sets.push_back(
                {id, player.swept ? INT64_MIN : player.deleted_to, std::max(player.through, player.deleted_to)});
        EMBLEM_SQL(expired, run_each(connection, kExpireUpdates, expire_sets));
        for (const auto& row : expired.value()) players.at(sql_text(row.at(0))).expired += integer(row.at(1));
        for (auto& [id, player] : players) player.in_window -= player.expired;
    }

    std::vector<SqlParameters> adds;
    // Every value with its aggregation, ordered by player and name so that two servers take the
    // rows' locks in one order; the values of one statistic keep the order of their updates.
    struct Value {
        const std::string* player;
        const std::string* name;
        int kind;   // 0 last, 1 sum, 2 max
        SqlParameters set;
    };
    std::vector<Value> values;
    for (std::size_t i = 0; i < operations.size(); ++i) {
        auto& operation = *operations[i];
        const auto& request = operation.request;
        if (!player_of[i]) {
            operation.result = {Outcome::Unauthorized, 0, 0};
            continue;
        }
        Player& player = players.at(*player_of[i]);
        if (player.in_window >= request.window_limit) {
            player.refused = true;
            operation.result = {Outcome::RateLimited, 0, 0};   // its wait is found below
            continue;
        }
        ++player.in_window;
        ++player.added;
        if (!player.first_added) player.first_added = request.now_ms;
        adds.push_back({*player_of[i], request.now_ms});
        for (const auto& statistic : request.statistics) {
            const int kind = statistic.aggregation == Aggregation::Sum   ? 1
                             : statistic.aggregation == Aggregation::Max ? 2
                                                                         : 0;
            values.push_back(
                {player_of[i],
                 &statistic.name,
                 kind,
                 {*player_of[i], statistic.name, static_cast<std::int64_t>(statistic.value), request.now_ms / 1000}});
        }
        operation.result = {Outcome::Ok, static_cast<int>(request.statistics.size()), 0};
    }

    // A refused update waits for the oldest of the last `limit` updates in the window (read
    // before this batch's own are added), or for the batch's first one when there are none.
    std::vector<std::pair<Player*, SqlParameters>> refused;
    for (auto& [id, player] : players)
        if (player.refused) refused.push_back({&player, {id, player.window_start, player.limit}});
    if (!refused.empty()) {
        std::vector<SqlParameters> sets;
        for (auto& entry : refused) sets.push_back(std::move(entry.second));
        EMBLEM_SQL(windows, connection.run_many(kUpdatesInWindow, sets));
        std::map<const Player*, std::optional<std::int64_t>> oldest;
        for (std::size_t i = 0; i < refused.size(); ++i) {
            const SqlRows& rows = windows.value()[i];
            std::optional<std::int64_t> found;
            if (!rows.empty() && !std::holds_alternative<std::monostate>(rows[0].at(1))) found = integer(rows[0][1]);
            oldest[refused[i].first] = found ? found : refused[i].first->first_added;
        }
        for (std::size_t i = 0; i < operations.size(); ++i) {
            auto& operation = *operations[i];
            if (operation.result.outcome != Outcome::RateLimited) continue;
            const auto& request = operation.request;
            const std::int64_t window_ms = static_cast<std::int64_t>(request.window_seconds) * 1000;
            const std::int64_t from = oldest.at(&players.at(*player_of[i])).value_or(request.now_ms);
            const std::int64_t wait_ms = from + window_ms - request.now_ms;
            operation.result.retry_after_seconds = static_cast<int>(std::max<std::int64_t>(1, (wait_ms + 999) / 1000));
        }
    }

    std::vector<SqlParameters> kept_sets;
    for (const auto& [id, player] : players) {
        const std::int64_t deleted_to = std::max(player.through, player.deleted_to);
        if (player.added != player.expired || deleted_to != player.deleted_to)
            kept_sets.push_back({id, player.added - player.expired, deleted_to});
    }
    std::stable_sort(values.begin(), values.end(), [](const Value& a, const Value& b) {
        return std::tie(*a.player, *a.name) < std::tie(*b.player, *b.name);
    });
    if (!postgres) {
        EMBLEM_SQL(added, run_each(connection, kAddUpdate, adds));
        EMBLEM_SQL(kept, run_each(connection, kAddPlayerUpdates, kept_sets));
        const char* const statements[3] = {kSetStatisticLast, kSetStatisticSum, kSetStatisticMax};
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<SqlParameters> sets;
            for (auto& value : values)
                if (value.kind == kind) sets.push_back(std::move(value.set));
            EMBLEM_SQL(set, run_each(connection, statements[kind], sets));
        }
        return {};
    }
    // One statement cannot change a row twice. The values of one statistic in a row come to the
    // same as one: the last one for `last`, the largest with the last one's time for `max`; a
    // sum, whose every step stops at the ends of the range, takes one statement a value: the
    // n-th value of each statistic goes in the n-th statement (the first one also adds the
    // update rows and the players' numbers).
    std::vector<std::array<std::vector<SqlParameters>, 3>> rounds(1);
    std::size_t round = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const bool same = i > 0 && *values[i].player == *values[i - 1].player && *values[i].name == *values[i - 1].name;
        if (same && values[i].kind == values[i - 1].kind && values[i].kind != 1) {
            auto& earlier = rounds[round][values[i].kind].back();
            if (values[i].kind == 2) values[i].set[2] = std::max(integer(values[i].set[2]), integer(earlier[2]));
            earlier = std::move(values[i].set);
            continue;
        }
        round = same ? round + 1 : 0;
        if (round == rounds.size()) rounds.emplace_back();
        rounds[round][values[i].kind].push_back(std::move(values[i].set));
    }
    std::vector<SqlParameters> statements;
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        SqlParameters parameters;
        add_arrays(parameters, r == 0 ? adds : std::vector<SqlParameters>{}, 2);
        add_arrays(parameters, r == 0 ? kept_sets : std::vector<SqlParameters>{}, 3);
        for (const auto& sets : rounds[r]) add_arrays(parameters, sets, 4);
        statements.push_back(std::move(parameters));
    }
    EMBLEM_SQL(written, connection.run_many(kWriteAll, statements));
    return {};
}

// The board writes of a batch: each private code looked up once, then every entry written in
// one statement per entry (one round trip for all on PostgreSQL), in the order of (board,
// entry) so that two servers take the rows' locks in one order; the writes of one entry keep
// their order, the last one stays.
Status run_board_writes(SqlConnection& connection, const std::vector<WriteBoardOperation*>& operations) {
    if (operations.empty()) return {};
    std::map<std::string, std::size_t> code_index;
    std::vector<SqlParameters> code_sets;
    for (auto* operation : operations)
        if (code_index.emplace(operation->private_hash, code_sets.size()).second)
            code_sets.push_back({operation->private_hash});
    EMBLEM_SQL(boards, connection.run_many(kBoardOfPrivate, code_sets));
    std::vector<std::pair<std::pair<std::string, const std::string*>, SqlParameters>> writes;
    for (auto* operation : operations) {
        const SqlRows& rows = boards.value()[code_index.at(operation->private_hash)];
        if (rows.empty()) {
            operation->result = Outcome::NotFound;
            continue;
        }
        std::string board = sql_text(rows[0][0]);
        writes.push_back({{board, &operation->entry}, {board, operation->entry, operation->total, operation->now}});
        operation->result = Outcome::Ok;
        operation->public_code = std::move(board);
    }
    if (writes.empty()) return {};
    std::stable_sort(writes.begin(), writes.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first.first, *a.first.second) < std::tie(b.first.first, *b.first.second);
    });
    std::vector<SqlParameters> sets;
    sets.reserve(writes.size());
    for (auto& write : writes) sets.push_back(std::move(write.second));
    EMBLEM_SQL(written, connection.run_many(kWriteEntry, sets));
    return {};
}

Status run(SqlConnection& connection, SetCounterOperation& operation) {
    EMBLEM_SQL(set, connection.run(kSetCounter, {operation.path, static_cast<std::int64_t>(operation.value)}));
    operation.result = Outcome::Ok;
    return {};
}

Status run(SqlConnection& connection, SeedOperation& operation) {
    std::vector<SqlParameters> sets;
    sets.reserve(operation.paths.size());
    for (const auto& path : operation.paths) sets.push_back({path, static_cast<std::int64_t>(operation.value)});
    EMBLEM_SQL(results, connection.run_many(kSeedCounter, sets));
    int created = 0;
    for (const auto& rows : results.value()) created += rows.empty() ? 0 : 1;
    operation.result = {Outcome::Ok, created};
    return {};
}

Status run(SqlConnection& connection, TitleDataOperation& operation) {
    EMBLEM_SQL(cleared, connection.run(kClearTitleData, {}));
    std::vector<SqlParameters> sets;
    for (const auto& [key, value] : operation.data) sets.push_back({key, value});
    if (!sets.empty()) {
        EMBLEM_SQL(added, connection.run_many(kAddTitleData, sets));
    }
    operation.result = Outcome::Ok;
    return {};
}

Status run(SqlConnection& connection, CreateBoardOperation& operation) {
    EMBLEM_SQL(created, connection.run(kCreateBoard, {operation.public_code, operation.private_hash, operation.now}));
    operation.result = Outcome::Ok;
    return {};
}

Status run(SqlConnection& connection, AddAdOperation& operation) {
    const Ad& ad = operation.ad;
    EMBLEM_SQL(added,
               connection.run(kAddAd, {ad.id, ad.unit, ad.format, ad.image_url, ad.click_url,
                                       static_cast<std::int64_t>(ad.seconds), ad.keyword, operation.now, ad.language}));
    operation.result = Outcome::Ok;
    return {};
}

Status run(SqlConnection& connection, RemoveAdOperation& operation) {
    EMBLEM_SQL(removed, connection.run(kRemoveAd, {operation.id}));
    operation.result = removed.value().empty() ? Outcome::NotFound : Outcome::Ok;
    return {};
}

// Increments, ad events, statistic updates and board writes are run together before the rest;
// they never reach here.
Status run(SqlConnection&, IncrementOperation&) { return {}; }
Status run(SqlConnection&, AdEventOperation&) { return {}; }
Status run(SqlConnection&, StatisticsOperation&) { return {}; }
Status run(SqlConnection&, WriteBoardOperation&) { return {}; }

Ad ad_of(const SqlRow& row) {
    Ad ad;
    ad.id = sql_text(row[0]);
    ad.unit = sql_text(row[1]);
    ad.format = sql_text(row[2]);
    ad.image_url = sql_text(row[3]);
    ad.click_url = sql_text(row[4]);
    ad.seconds = static_cast<int>(integer(row[5]));
    ad.keyword = sql_text(row[6]);
    ad.language = sql_text(row[7]);
    return ad;
}

}   // namespace

int latest_schema_version() { return static_cast<int>(std::size(kMigrations)); }

const char* schema_step(int step) { return kMigrations[step]; }

engine::Status migrate_schema(SqlConnection& connection, bool postgres) {
    if (auto status = connection.begin_write(); !status) return status;
    auto fail = [&connection](const std::string& message) -> Status {
        connection.rollback();
        return Error{message};
    };
    // Two servers starting on one database at once: the second waits for the first.
    if (postgres)
        if (auto status = connection.execute("SELECT pg_advisory_xact_lock(74050001)"); !status)
            return fail(status.error());
    if (auto status = connection.execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        !status)
        return fail(status.error());
    static const char* const kVersion = "SELECT version FROM schema_version";
    auto rows = connection.run(kVersion, {});
    if (!rows) return fail(rows.error());
    int version = 0;
    if (rows.value().empty()) {
        static const char* const kFirst = "INSERT INTO schema_version (version) VALUES (0)";
        if (auto inserted = connection.run(kFirst, {}); !inserted) return fail(inserted.error());
    } else {
        version = static_cast<int>(integer(rows.value()[0][0]));
    }
    if (version > latest_schema_version())
        return fail("the store's schema version " + std::to_string(version) + " is newer than this server's (" +
                    std::to_string(latest_schema_version()) + "): run a newer emblem-server");
    for (; version < latest_schema_version(); ++version)
        if (auto status = connection.execute(kMigrations[version]); !status)
            return fail("schema step " + std::to_string(version + 1) + ": " + status.error());
    static const char* const kSetVersion = "UPDATE schema_version SET version = $1";
    if (auto updated = connection.run(kSetVersion, {static_cast<std::int64_t>(version)}); !updated)
        return fail(updated.error());
    return connection.commit();
}

bool increments_only(std::span<WriteOperation> batch) {
    return std::all_of(batch.begin(), batch.end(), [](const WriteOperation& operation) {
        return std::holds_alternative<IncrementOperation>(operation);
    });
}

IncrementSets group_increments(std::span<WriteOperation> batch) {
    IncrementSets increments;
    for (auto& operation : batch) {
        auto& increment = std::get<IncrementOperation>(operation);
        increments.by_path[increment.path].push_back(&increment);
    }
    increments.sets.reserve(increments.by_path.size());
    for (const auto& [path, operations] : increments.by_path)
        increments.sets.push_back({path, static_cast<std::int64_t>(operations.size())});
    return increments;
}

const char* increment_statement() { return kIncrement; }

void finish_increments(SqlConnection& connection, IncrementSets& increments, const std::vector<SqlRows>& results) {
    std::map<std::string, std::vector<IncrementOperation*>> left;   // absent, or the range does not fit
    std::size_t index = 0;
    for (auto& [path, operations] : increments.by_path) {
        const SqlRows& rows = results[index++];
        const auto count = static_cast<std::int64_t>(operations.size());
        if (rows.empty()) {
            left.emplace(path, std::move(operations));
            continue;
        }
        const std::int64_t last = integer(rows[0][0]);
        for (std::int64_t i = 0; i < count; ++i)
            operations[i]->result = {Outcome::Ok, static_cast<std::int32_t>(last - count + 1 + i)};
    }
    if (left.empty()) return;
    // What is written already stays; these answer 503 when their own transaction fails.
    bool written = connection.begin_write().ok();
    written = written && run_increments(connection, left).ok();
    written = written && connection.commit().ok();
    if (!written) {
        connection.rollback();
        for (auto& [path, operations] : left)
            for (auto* operation : operations) operation->result = {};
    }
}

engine::Status run_increments_committed(SqlConnection& connection, std::span<WriteOperation> batch) {
    auto increments = group_increments(batch);
    EMBLEM_SQL(results, connection.run_many_committed(kIncrement, increments.sets));
    finish_increments(connection, increments, results.value());
    return {};
}

engine::Status run_write_batch(SqlConnection& connection, std::span<WriteOperation> batch) {
    // Sorted by key, so that two servers sharing a database take row locks in the same order.
    std::map<std::string, std::vector<IncrementOperation*>> increments;
    std::map<std::pair<std::string, AdEvent>, std::vector<AdEventOperation*>> ad_events;
    std::vector<StatisticsOperation*> statistics;
    std::vector<WriteBoardOperation*> board_writes;
    for (auto& operation : batch) {
        if (auto* increment = std::get_if<IncrementOperation>(&operation))
            increments[increment->path].push_back(increment);
        else if (auto* event = std::get_if<AdEventOperation>(&operation))
            ad_events[{event->id, event->event}].push_back(event);
        else if (auto* update = std::get_if<StatisticsOperation>(&operation)) statistics.push_back(update);
        else if (auto* board_write = std::get_if<WriteBoardOperation>(&operation)) board_writes.push_back(board_write);
    }
    if (auto status = run_increments(connection, increments); !status) return status;
    if (auto status = run_ad_events(connection, ad_events); !status) return status;
    if (auto status = run_statistics(connection, statistics); !status) return status;
    if (auto status = run_board_writes(connection, board_writes); !status) return status;
    for (auto& operation : batch) {
        auto status = std::visit([&connection](auto& typed) { return run(connection, typed); }, operation);
        if (!status) return status;
    }
    return {};
}

void fail_write_batch(std::span<WriteOperation> batch) {
    for (auto& operation : batch) {
        std::visit(
            [](auto& typed) {
                if constexpr (std::is_same_v<decltype(typed.result), Outcome>) typed.result = Outcome::Unavailable;
                else typed.result = {};
            },
            operation);
    }
}

void complete_write_batch(std::span<WriteOperation> batch) {
    for (auto& operation : batch)
        std::visit(
            [](auto& typed) {
                if (typed.done) typed.done(std::move(typed.result));
            },
            operation);
}

CounterResult read_counter(SqlConnection& connection, const std::string& path) {
    auto rows = connection.run(kCounterValue, {path});
    if (!rows) return {Outcome::Unavailable, 0};
    if (rows.value().empty()) return {Outcome::NotFound, 0};
    return {Outcome::Ok, static_cast<std::int32_t>(integer(rows.value()[0][0]))};
}

std::vector<CounterResult> read_counters(SqlConnection& connection, const std::vector<const std::string*>& paths) {
    if (connection.takes_arrays() && paths.size() > 1) {
        std::vector<CounterResult> results(paths.size());
        auto rows = connection.run(kCounterValues, {text_array(paths)});
        if (!rows) return results;
        std::map<std::string, std::int32_t, std::less<>> values;
        for (const auto& row : rows.value())
            values.emplace(sql_text(row[0]), static_cast<std::int32_t>(integer(row[1])));
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const auto found = values.find(*paths[i]);
            results[i] =
                found == values.end() ? CounterResult{Outcome::NotFound, 0} : CounterResult{Outcome::Ok, found->second};
        }
        return results;
    }
    std::vector<SqlParameters> sets;
    sets.reserve(paths.size());
    for (const auto* path : paths) sets.push_back({*path});
    std::vector<CounterResult> results(paths.size());
    auto rows = connection.run_many(kCounterValue, sets);
    if (!rows) return results;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const SqlRows& found = rows.value()[i];
        results[i] = found.empty() ? CounterResult{Outcome::NotFound, 0}
                                   : CounterResult{Outcome::Ok, static_cast<std::int32_t>(integer(found[0][0]))};
    }
    return results;
}

TitleDataResult read_title_data(SqlConnection& connection, const std::optional<std::string>& ticket_hash,
                                std::int64_t now) {
    TitleDataResult result;
    if (ticket_hash) {
        auto player = connection.run(kTicketPlayer, {*ticket_hash, now});
        if (!player) return result;
        if (player.value().empty()) {
            result.outcome = Outcome::Unauthorized;
            return result;
        }
    }
    auto rows = connection.run(kTitleData, {});
    if (!rows) return result;
    for (const auto& row : rows.value()) result.data[sql_text(row[0])] = sql_text(row[1]);
    result.outcome = Outcome::Ok;
    return result;
}

BoardReadResult read_board(SqlConnection& connection, const std::string& public_code, const std::string& entry) {
    BoardReadResult result;
    auto rows = connection.run(kReadEntry, {public_code, entry});
    if (!rows) return result;
    if (rows.value().empty()) {
        result.outcome = Outcome::NotFound;
        return result;
    }
    const SqlRow& row = rows.value()[0];
    if (!std::holds_alternative<std::monostate>(row[0])) result.entry = BoardEntry{integer(row[0]), integer(row[1])};
    result.outcome = Outcome::Ok;
    return result;
}

std::vector<BoardReadResult> read_boards(SqlConnection& connection, const std::vector<const std::string*>& public_codes,
                                         const std::vector<const std::string*>& entries) {
    std::vector<BoardReadResult> results(public_codes.size());
    if (!connection.takes_arrays() || public_codes.size() == 1) {
        for (std::size_t i = 0; i < results.size(); ++i)
            results[i] = read_board(connection, *public_codes[i], *entries[i]);
        return results;
    }
    auto rows = connection.run(kReadEntries, {text_array(public_codes), text_array(entries)});
    if (!rows) return results;
    for (const auto& row : rows.value()) {
        const auto place = integer(row[0]);
        if (place < 1 || place > static_cast<std::int64_t>(results.size())) continue;
        auto& result = results[static_cast<std::size_t>(place - 1)];
        if (integer(row[1]) == 0) {
            result.outcome = Outcome::NotFound;
            continue;
        }
        if (!std::holds_alternative<std::monostate>(row[2]))
            result.entry = BoardEntry{integer(row[2]), integer(row[3])};
        result.outcome = Outcome::Ok;
    }
    return results;
}

StatisticAggregate aggregate_statistic(SqlConnection& connection, const std::string& name) {
    StatisticAggregate result;
    auto rows = connection.run(kAggregate, {name});
    if (!rows || rows.value().empty()) return result;
    const SqlRow& row = rows.value()[0];
    result.players = integer(row[0]);
    result.sum = integer(row[1]);
    if (!std::holds_alternative<std::monostate>(row[2])) result.max = integer(row[2]);
    result.outcome = Outcome::Ok;
    return result;
}

AdPickResult pick_ads(SqlConnection& connection, const std::string& unit, const std::string& format,
                      const std::string& keyword) {
    AdPickResult result;
    auto rows = connection.run(kPickAds, {unit, format, keyword});
    if (!rows) return result;
    for (const auto& row : rows.value()) result.candidates.push_back(ad_of(row));
    result.outcome = Outcome::Ok;
    return result;
}

AdsReport report_ads(SqlConnection& connection) {
    AdsReport result;
    auto rows = connection.run(kReportAds, {});
    if (!rows) return result;
    for (const auto& row : rows.value()) {
        Ad ad = ad_of(row);
        ad.impressions = integer(row[8]);
        ad.clicks = integer(row[9]);
        ad.rewards = integer(row[10]);
        ad.active = integer(row[11]) != 0;
        result.ads.push_back(std::move(ad));
    }
    result.outcome = Outcome::Ok;
    return result;
}

}   // namespace emblem::server
