/*
 * Reads and raises per-logo find counts kept on a remote service. The first frame checks that the
 * service is available and only then fills the database and its root reference. Both the read and
 * the increment test that reference, so until the check succeeds neither sends a request. A read
 * is a task that ends in one of two callbacks, while an increment reports nothing back to its
 * caller.
 */
#include "online/DatabaseManager.h"

#include <charconv>
#include <string>

#include "engine/engine.h"
#include "game/Keys.h"

namespace emblem {

namespace {

// Accepts the text only as a whole: "12" gives 12, while "12a", " 12", an empty text and
// "3000000000" (beyond 32 bits) give nullopt.
std::optional<std::int32_t> ParseCount(const std::string& text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || ptr != end || text.empty()) return std::nullopt;
    return value;
}

}   // namespace

void DatabaseManager::on_first_frame() {
    using engine::find_counters::DependencyStatus;
    const std::string& url = engine().settings().counters_url;
    const DependencyStatus status = engine::find_counters::check_dependencies(engine().http(), url);
    if (status != DependencyStatus::Available) {
        engine().log().error("Could not resolve all firebase dependencies : " +
                             std::string(engine::find_counters::dependency_status_name(status)));
        return;
    }
    app = std::make_unique<engine::find_counters::Database>(engine().http(), url);
    dbReference = app->root_reference();
}

// The callbacks are taken by value so that they live in the coroutine across its waits; references
// could dangle once the caller has returned.
engine::Task DatabaseManager::GetLogoInfo(std::function<void(std::int32_t)> onCallback, std::int32_t niv,
                                          std::int32_t count, bool isOnModes, std::function<void()> onNoValue) {
    using Kind = engine::find_counters::ReadResult::Kind;
    const Category& category = CategoryOf(isOnModes);
    // The tree counts levels from 1 in both categories.
    const std::int64_t level = category.LevelNumberOf(niv);
    // onNoValue is empty by default, and calling an empty std::function throws.
    auto noValue = [&] {
        if (onNoValue) onNoValue();
    };
    if (!dbReference) {
        // Nothing to ask: the read still ends in a later frame, as every read does.
        co_await engine::next_frame();
        noValue();
        co_return;
    }
    const engine::find_counters::ValueRead read =
        dbReference->child(keys::CounterPath(category, level, count)).get_value_async();
    co_await engine::find_counters::wait_for(read);

    const engine::find_counters::ReadResult result = read.result();
    if (result.kind == Kind::Nothing) {
        engine().log().error("RESULT.VALUE = NULL " + std::string(category.counterRoot) + keys::Number(level) +
                             keys::Number(count) + (isOnModes ? "True" : "False"));
    }
    if (result.kind == Kind::Malformed) engine().log().warning(result.error);
    // Every kind but Value, and a value text that is not an integer, ends as nullopt and so in
    // noValue.
    const std::optional<std::int32_t> stored =
        result.kind == Kind::Value ? ParseCount(result.value_text) : std::nullopt;
    // Tests the optional, not the number: a stored 0 is a count and goes to onCallback.
    if (!stored) {
        noValue();
        co_return;
    }
    if (onCallback) onCallback(*stored);
}

void DatabaseManager::ChangeValueFirebase(std::int32_t countLoaded, std::int32_t niv, std::int32_t count,
                                          bool isOnModes) {
    // countLoaded serves this log line only, not the request. It is widened before the addition
    // because INT32_MAX + 1 would overflow in 32 bits.
    engine().log().info("Change Firebase " + keys::Number(countLoaded) + " " + keys::Number(niv) + " " +
                        keys::Number(count) + " " + keys::Number(std::int64_t{countLoaded} + 1));
    if (!dbReference) return;
    const Category& category = CategoryOf(isOnModes);
    // The service adds exactly one: two players finding the logo at once raise it by two.
    auto increment =
        dbReference->child(keys::CounterPath(category, category.LevelNumberOf(niv), count)).increment_async();
    if (increment) start_task(KeepUntilAnswered(std::move(increment)));
}

// The answer is not looked at; the transfer is only kept so that it is not cancelled.
engine::Task DatabaseManager::KeepUntilAnswered(std::shared_ptr<engine::http::Transfer> transfer) {
    co_await engine::wait_for(std::move(transfer));
}

void DatabaseManager::describe(engine::ClassInfo& info) { info.ENGINE_OPERATION(ChangeValueFirebase); }

}   // namespace emblem
