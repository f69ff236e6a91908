#pragma once
// The game's online services for the scene tests, answering in virtual time through the
// engine's scripted fake: the backend (login, statistics, title data), the find counters and
// the board, kept in memory and speaking the documented contract. A test changes their state,
// or routes a fault over any address (routes win over the services).
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/http_fake.h"
#include "engine/settings.h"
#include "tests/game/Play.h"

namespace emblem::testing {

inline constexpr const char* kBackend = "http://backend.test";
inline constexpr const char* kCounters = "http://counters.test";
inline constexpr const char* kBoard = "http://board.test";
inline constexpr const char* kPublicCode = "0123456789abcdef01234567";
inline constexpr const char* kPrivateCode = "PRIVATE_code-0123456789abcdefghijklmnopqrstu";
inline constexpr const char* kDevice = "0123456789abcdef0123456789abcdef";

struct Statistic {
    std::string name;
    std::int64_t value;
    friend bool operator==(const Statistic&, const Statistic&) = default;
    friend void PrintTo(const Statistic& s, std::ostream* out) { *out << s.name << "=" << s.value; }
};

struct FakeServices {
    // The backend.
    bool loginWorks = true;
    std::map<std::string, std::string> titleData;
    std::vector<Statistic> statistics;   // every statistic received, in order
    // The find counters: path -> value (absent: nothing stored).
    std::map<std::string, std::int32_t> counters;
    // The board: entry -> total (absent: never written, answered with an empty body).
    std::map<std::string, std::int64_t> board;
    // Pictures by address.
    std::map<std::string, std::string> pictures;
    // Seconds every answer takes.
    double delay = 0;
    // Requests the services take whose answer the network then loses (a connection error).
    std::function<bool(const engine::http::Request&)> answerLost;

    /// Answers the requests of `fake` from this state (the object must outlive the fake).
    void Install(engine::http::FakeBackend& fake);
    engine::http::FakeAnswer Answer(const engine::http::Request& request);
};

/// Settings that point every service at the fake.
engine::ServiceSettings FakeSettings();

/// The real scene with the fake services installed before it starts. Tests call Start()
/// themselves, after setting the services up.
class OnlineTest : public PlayTest {
protected:
    void SetUp() override {}
    void BeforeStart() override;

    /// Starts on the SQLite store `file` (a launch on this device), after the previous run has
    /// let go of it.
    void StartOn(const std::filesystem::path& file);
    /// Runs frames for `seconds` of virtual time.
    void Seconds(double seconds);
    /// The requests issued since the last call, as the console lists them.
    std::vector<std::string> Requests() { return engine().http().take_issued(); }
    /// Log texts since the last call ("info: ", "warning: " or "error: " first, as the
    /// console prints them).
    std::vector<std::string> Log();
    /// Requests issued since the last call whose address starts with `base`.
    std::vector<std::string> RequestsTo(const std::string& base);

    /// Faults routed on each new engine's fake before the scene starts (its first requests
    /// are answered by what is routed when they are issued).
    std::function<void(engine::http::FakeBackend&)> routes;
    FakeServices services;
    engine::ServiceSettings settings = FakeSettings();
    engine::http::FakeBackend* fake = nullptr;   // the running engine's
};

/// The count of `text` among `lines`.
int Count(const std::vector<std::string>& lines, const std::string& text);
/// The lines that start with `prefix`.
std::vector<std::string> StartingWith(const std::vector<std::string>& lines, const std::string& prefix);
/// The request lines ("METHOD URL [BODY]") whose address starts with `base`.
std::vector<std::string> To(const std::vector<std::string>& requests, const std::string& base);

}   // namespace emblem::testing
