// The game against a real emblem-server through the fault proxy: consoles launched one after
// another play in real time and find logos while the proxy drops, delays, truncates, garbles
// and resets their requests; then the faults stop and one more launch plays on a clean network.
// Afterwards every count the game has to deliver must be on the server exactly once, every
// frame step must have stayed short, and every console must have ended normally.
//
// The game's rules decide what "every count" is, so the expected totals come from what the game
// reports (its log, its saved preferences, the requests it issued) and from what the proxy saw
// reach the server:
//   - the board's "Ouverture": one per launch, less the opens whose read got no answer at all
//     or an unusable total (the game counts those nowhere), less the opens still waiting;
//   - the board's "Temps": every second counted ("MAJ Time"), less the seconds still waiting;
//   - a find counter: exactly one increment per find whose increment reached the server, and
//     never more increments on the wire than the game issued (a find made while the counters
//     cannot be read is not counted later);
//   - the statistics: the "Ouverture" sum counts each update the server took once, and never
//     more than the game issued; "TempsJoue" and each block's mask hold the last value the
//     server took, and whatever waited on the device at the clean launch reached the server.
//
// Sizes come from the environment (bench/faults.sh runs the long version):
//   EMBLEM_FAULT_SECONDS   seconds of play under faults (default 20)
//   EMBLEM_FAULT_LAUNCH    seconds of play per launch (default 8)
//   EMBLEM_FAULT_SEED      the proxy's seed (default: drawn and printed, to replay a run)
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/online_e2e/FaultProxy.h"
#include "tests/online_e2e/Processes.h"
#include "tests/support/Fixture.h"

namespace emblem::e2e {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

constexpr int kClassicLevels = 10, kModesLevels = 5, kLogosPerLevel = 20;
constexpr double kFrame = 1.0 / 90;
constexpr double kFindEvery = 2.0;   // seconds of play between two finds
// No healthy frame comes near this; a frame that waited for the network (a connect, a
// time-out, a delayed answer) would.
constexpr double kStallSeconds = 3.0;

double EnvironmentNumber(const char* name, double fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtod(text, nullptr) : fallback;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Logo {
    bool modes;
    int level;   // from 1
    int index;
    std::string List() const {
        static const char* const kModesLists[] = {"GameManager.logosModesNiv1", "GameManager.logosModesNiv2",
                                                  "ArchiveManager.logosModesNiv3", "ArchiveManager.logosModesNiv4",
                                                  "ArchiveManager.logosModesNiv5"};
        return modes ? kModesLists[level - 1] : "GameManager.logosNiv" + std::to_string(level);
    }
    std::string FlagKey() const {
        return (modes ? "isLogoModesniv" : "isLogoniv") + std::to_string(level) + "lock" + std::to_string(index);
    }
    std::string CounterPath() const {
        char level_segment[32];
        std::snprintf(level_segment, sizeof level_segment, "LogoFindNiv%02d", level);
        return std::string(modes ? "StatsLogosModes/" : "StatsLogos/") + level_segment + "/" + std::to_string(index);
    }
};

// Every level unlocked from the start; three distinct letters per name, first in the pool, so
// that tapping pool letters 0, 1 and 2 wins.
std::filesystem::path WriteCatalogue(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "p");
    testing::WriteTinyPng(folder / "p" / "a.png", {128, 128, 128});
    json root;
    for (const bool modes : {false, true}) {
        json levels = json::array();
        for (int level = 1; level <= (modes ? kModesLevels : kClassicLevels); ++level) {
            json logos = json::array();
            for (int index = 0; index < kLogosPerLevel; ++index) {
                const std::string name{modes ? 'M' : 'K', static_cast<char>('A' + level),
                                       static_cast<char>('A' + index)};
                logos.push_back({{"name", name},
                                 {"letters", std::string{name[0], ' ', name[1], ' ', name[2]} + " Z Z Z Z"},
                                 {"unlock", "p/a.png"},
                                 {"lock", "p/a.png"}});
            }
            levels.push_back({{"threshold", 0}, {"colour", "#336699"}, {"logos", logos}});
        }
        root[modes ? "modes" : "classic"] = {{"levels", levels}};
    }
    std::ofstream(folder / "catalogue.json") << root.dump();
    return folder / "catalogue.json";
}

// A statistic update's one entry, from its body.
std::optional<std::pair<std::string, long long>> StatisticOf(const std::string& body) {
    const json update = json::parse(body, nullptr, false);
    if (!update.is_object() || !update.contains("statistics") || !update["statistics"].is_array() ||
        update["statistics"].size() != 1)
        return std::nullopt;
    const json& entry = update["statistics"][0];
    return std::make_pair(entry.value("name", std::string()), entry.value("value", 0LL));
}

// What a request line of the console's `requests` is about.
std::string BodyOf(const std::string& line) {
    const std::size_t blank = line.find(' ', line.find(' ') + 1);
    return blank == std::string::npos ? "" : line.substr(blank + 1);
}

// Frame-step wall times, in seconds.
struct FrameTimes {
    std::vector<double> steps;
    void Add(double seconds) { steps.push_back(seconds); }
    double Quantile(double q) const {
        if (steps.empty()) return 0;
        std::vector<double> sorted = steps;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
    }
    double Max() const { return steps.empty() ? 0 : *std::max_element(steps.begin(), steps.end()); }
};

// What the game reported over all launches.
struct Ledger {
    int launches = 0;
    int opensCountedNowhere = 0;   // the read got no answer, or an unusable total
    long long secondsCounted = 0;
    int pendingOpens = 0;   // after the last launch
    long long pendingSeconds = 0;
    std::map<std::string, int> incrementsIssued;   // per counter path
    int openStatisticsIssued = 0;
    int openStatisticsAcknowledged = 0;
    std::map<std::string, long long> waitingAtCleanLaunch;   // per-logo statistic name -> mask
    std::map<std::string, int> resentAtCleanLaunch;          // the resend, and the sends of the block's finds
    std::vector<Logo> finds;
    FrameTimes frames;
    std::vector<int> exits;
};

class NetworkFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (ServerProgram().empty()) GTEST_SKIP() << "emblem-server is not built (set EMBLEM_SERVER to test another)";
        ::signal(SIGPIPE, SIG_IGN);
        catalogue_ = WriteCatalogue(temp_.path() / "catalogue");
        std::filesystem::create_directories(temp_.path() / "server");
        // Every refusal must come from the proxy, not from the per-player limit.
        server_.emplace(temp_.path() / "server",
                        R"({"statistic_rate_limit": {"updates": 100000, "window_seconds": 120}})");
        ASSERT_TRUE(server_->Start()) << "emblem-server did not answer on " << server_->url();
        const Reply board = server_->Admin("POST", "/v1/admin/boards", "{}");
        ASSERT_EQ(board.status, 200) << board.body;
        public_ = json::parse(board.body).at("public");
        private_ = json::parse(board.body).at("private");
        for (const char* entry : {"Ouverture", "Temps"}) {
            ASSERT_EQ(Call("GET", server_->url() + "/lb/" + private_ + "/add-pipe/" + entry + "/0").status, 200);
        }
        json paths = json::array();
        for (const Logo& logo : AllLogos()) paths.push_back(logo.CounterPath());
        ASSERT_EQ(server_->Admin("POST", "/v1/admin/counters/seed", json{{"paths", paths}, {"value", 0}}.dump()).status,
                  200);

        const double seed_number = EnvironmentNumber("EMBLEM_FAULT_SEED", -1);
        seed_ = seed_number >= 0 ? static_cast<std::uint64_t>(seed_number) : std::random_device()();
        std::printf("--- seed %llu (EMBLEM_FAULT_SEED=%llu replays the same faults)\n",
                    static_cast<unsigned long long>(seed_), static_cast<unsigned long long>(seed_));
        proxy_.emplace(server_->port(), seed_);
        unfound_ = AllLogos();
        std::shuffle(unfound_.begin(), unfound_.end(), std::mt19937_64(seed_));

        const auto config = temp_.path() / "online.json";
        std::ofstream(config) << json{{"backend_url", proxy_->url()}, {"counters_url", proxy_->url()},
                                      {"board_url", proxy_->url()},   {"ads_url", proxy_->url()},
                                      {"board_public_code", public_}, {"board_private_code", private_},
                                      {"consent_geography", "other"}}
                                     .dump();
        options_ = {"--catalogue", catalogue_.string(), "--prefs", (temp_.path() / "prefs.sqlite").string(),
                    "--config",    config.string()};
    }

    static std::vector<Logo> AllLogos() {
        std::vector<Logo> logos;
        for (const bool modes : {false, true}) {
            for (int level = 1; level <= (modes ? kModesLevels : kClassicLevels); ++level) {
                for (int index = 0; index < kLogosPerLevel; ++index) logos.push_back({modes, level, index});
            }
        }
        return logos;
    }

    static long long Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

    // One launch of the game: real-time play with a find every two seconds, then frames until
    // no request is in flight, so that the open of this launch is settled one way or another.
    void Launch(double seconds, bool clean) {
        Console console(options_);
        const int opensBefore = static_cast<int>(Number(console.Ask("pref OuvertureDreamloRetard")));
        if (clean) {
            for (int level = 1; level <= kClassicLevels; ++level) {
                for (const char block : {'0', '1'}) {
                    const long long mask = Number(console.Ask("pref " + std::to_string(level) + block));
                    if (mask != 0) ledger_.waitingAtCleanLaunch["Logo" + std::to_string(level) + "-" + block] = mask;
                }
            }
        }
        const auto start = Clock::now();
        auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        auto step = [&](const std::string& command) {
            const auto before = Clock::now();
            const std::string answer = console.Ask(command);
            ledger_.frames.Add(std::chrono::duration<double>(Clock::now() - before).count());
            EXPECT_EQ(answer, "ok") << command;
        };
        long long frame = 0;
        double nextFind = 0.5;
        bool inPuzzle = false;
        while (elapsed() < seconds) {
            if (elapsed() >= nextFind && !unfound_.empty()) {
                if (inPuzzle) step("key back");
                const Logo logo = unfound_.back();
                unfound_.pop_back();
                EXPECT_EQ(console.Ask("call GameManager.GenerateGame " + std::to_string(logo.index) + " " +
                                      logo.List() + " true " + (logo.modes ? "true" : "false")),
                          "ok");
                const std::string letters = logo.modes ? "GameManager.choixLettresModes/" : "GameManager.choixLettres/";
                for (int tap = 0; tap < 3; ++tap) EXPECT_EQ(console.Ask("tap " + letters + std::to_string(tap)), "ok");
                EXPECT_EQ(console.Ask("pref " + logo.FlagKey()), "1") << logo.FlagKey();
                ledger_.finds.push_back(logo);
                inPuzzle = true;
                nextFind += kFindEvery;
            }
            step("frames 1");
            ++frame;
            std::this_thread::sleep_until(start +
                                          std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(static_cast<double>(frame) * kFrame)));
        }
        std::string settled;
        for (int attempt = 0; attempt < 4 && settled != "ok"; ++attempt) settled = console.Ask("settle 30");
        EXPECT_EQ(settled, "ok") << "requests still in flight after two minutes";

        const int opensAfter = static_cast<int>(Number(console.Ask("pref OuvertureDreamloRetard")));
        ledger_.pendingOpens = opensAfter;
        ledger_.pendingSeconds = Number(console.Ask("pref TempsDreamloRetard"));
        const Lines requests = console.List("requests");
        const Lines log = console.List("log");
        ledger_.exits.push_back(console.Finish());

        ++ledger_.launches;
        const bool wroteOpen = std::any_of(requests.begin(), requests.end(), [](const std::string& line) {
            return Contains(line, "/add-pipe/Ouverture/");
        });
        if (!wroteOpen && opensAfter == opensBefore) ++ledger_.opensCountedNowhere;
        for (const std::string& line : log) {
            if (line.rfind("info: MAJ Time ", 0) == 0) ++ledger_.secondsCounted;
            if (line == "info: Successfull leaderboard") ++ledger_.openStatisticsAcknowledged;
        }
        for (const std::string& line : requests) {
            if (line.rfind("POST ", 0) == 0 && Contains(line, "/v1/counters/")) {
                const std::size_t path = line.find("/v1/counters/") + 13;
                const std::size_t end = line.find("/increment", path);
                if (end != std::string::npos) ++ledger_.incrementsIssued[line.substr(path, end - path)];
            }
            if (Contains(line, "/v1/statistics ")) {
                const auto statistic = StatisticOf(BodyOf(line));
                if (statistic && statistic->first == "Ouverture") ++ledger_.openStatisticsIssued;
                if (clean && statistic && ledger_.waitingAtCleanLaunch.count(statistic->first))
                    ++ledger_.resentAtCleanLaunch[statistic->first];
            }
        }
    }

    std::int64_t BoardTotal(const std::string& entry) const {
        const std::string reply = Call("GET", server_->url() + "/lb/" + public_ + "/pipe-get/" + entry).body;
        const std::size_t bar = reply.find('|');
        return bar == std::string::npos ? -1 : std::strtoll(reply.c_str() + bar + 1, nullptr, 10);
    }
    json Statistic(const std::string& name) const {
        return json::parse(server_->Admin("GET", "/v1/admin/statistics/" + name).body, nullptr, false);
    }

    testing::TempFolder temp_;
    std::filesystem::path catalogue_;
    std::optional<Server> server_;
    std::optional<FaultProxy> proxy_;
    std::uint64_t seed_ = 0;
    std::string public_, private_;
    std::vector<std::string> options_;
    std::vector<Logo> unfound_;
    Ledger ledger_;
};

TEST_F(NetworkFaults, EveryCountReachesTheServerOnceAndNoFrameWaitsForTheNetwork) {
    const double faultSeconds = EnvironmentNumber("EMBLEM_FAULT_SECONDS", 20);
    const double launchSeconds = EnvironmentNumber("EMBLEM_FAULT_LAUNCH", 8);
    const auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < faultSeconds) {
        Launch(launchSeconds, false);
        if (HasFatalFailure()) return;
    }
    const std::size_t faultyExchanges = proxy_->Exchanges().size();
    proxy_->SetFaults(false);
    Launch(4, true);

    // What the proxy saw.
    const std::vector<Exchange> exchanges = proxy_->Exchanges();
    std::map<std::string, int> faults;
    std::map<std::string, int> incrementsReached, incrementsTaken;
    int openStatisticsReached = 0, openStatisticsTaken = 0;
    std::map<std::string, long long> lastTaken;   // statistic -> the last value the server took
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        const Exchange& exchange = exchanges[i];
        if (i < faultyExchanges) ++faults[FaultName(exchange.fault)];
        const bool taken = exchange.reachedServer && exchange.serverStatus == 200;
        if (exchange.method == "POST" && exchange.target.rfind("/v1/counters/", 0) == 0 &&
            Contains(exchange.target, "/increment")) {
            const std::string path = exchange.target.substr(13, exchange.target.size() - 13 - 10);
            incrementsReached[path] += exchange.reachedServer;
            incrementsTaken[path] += taken;
        }
        if (exchange.target == "/v1/statistics") {
            const auto statistic = StatisticOf(exchange.body);
            if (!statistic) continue;
            if (statistic->first == "Ouverture") {
                openStatisticsReached += exchange.reachedServer;
                openStatisticsTaken += taken;
            }
            if (taken) lastTaken[statistic->first] = statistic->second;
        }
    }

    std::printf("--- %d launches, %zu finds, %zu requests (%zu under faults):", ledger_.launches, ledger_.finds.size(),
                exchanges.size(), faultyExchanges);
    for (const auto& [name, count] : faults) std::printf(" %s %d", name.c_str(), count);
    std::printf("\n");

    // The board.
    const long long opensExpected = ledger_.launches - ledger_.opensCountedNowhere - ledger_.pendingOpens;
    const long long secondsExpected = ledger_.secondsCounted - ledger_.pendingSeconds;
    std::printf("--- board Ouverture %lld, expected %lld (%d launches, %d opens counted nowhere, %d waiting)\n",
                static_cast<long long>(BoardTotal("Ouverture")), opensExpected, ledger_.launches,
                ledger_.opensCountedNowhere, ledger_.pendingOpens);
    std::printf("--- board Temps %lld, expected %lld (%lld seconds counted, %lld waiting)\n",
                static_cast<long long>(BoardTotal("Temps")), secondsExpected, ledger_.secondsCounted,
                ledger_.pendingSeconds);
    EXPECT_EQ(BoardTotal("Ouverture"), opensExpected);
    EXPECT_EQ(BoardTotal("Temps"), secondsExpected);

    // The find counters.
    int counted = 0, lostCounts = 0, doubledCounts = 0;
    for (const Logo& logo : ledger_.finds) {
        const std::string path = logo.CounterPath();
        const std::int64_t stored = server_->Counter(path);
        EXPECT_LE(ledger_.incrementsIssued[path], 1) << path << ": a find issues one increment";
        EXPECT_LE(incrementsReached[path], ledger_.incrementsIssued[path]) << path << ": an increment sent twice";
        EXPECT_EQ(stored, incrementsTaken[path]) << path;
        counted += static_cast<int>(stored);
        lostCounts += std::max<int>(0, incrementsTaken[path] - static_cast<int>(stored));
        doubledCounts += std::max<int>(0, static_cast<int>(stored) - ledger_.incrementsIssued[path]);
    }
    std::printf(
        "--- find counters: %zu finds, %d counted, %d lost, %d doubled (a find whose count could not be "
        "read or whose increment never reached the server is not counted later)\n",
        ledger_.finds.size(), counted, lostCounts, doubledCounts);

    // The statistics.
    const json opens = Statistic("Ouverture");
    std::printf("--- statistic Ouverture: sum %s; %d issued, %d reached the server, %d taken, %d acknowledged\n",
                opens.value("sum", json()).dump().c_str(), ledger_.openStatisticsIssued, openStatisticsReached,
                openStatisticsTaken, ledger_.openStatisticsAcknowledged);
    EXPECT_EQ(opens.value("sum", -1LL), openStatisticsTaken);
    EXPECT_LE(openStatisticsReached, ledger_.openStatisticsIssued) << "an open statistic sent twice";
    EXPECT_GE(openStatisticsTaken, ledger_.openStatisticsAcknowledged);
    int statisticsChecked = 0;
    for (const auto& [name, value] : lastTaken) {
        if (name == "Ouverture") continue;
        EXPECT_EQ(Statistic(name).value("max", -1LL), value) << name;
        ++statisticsChecked;
    }
    EXPECT_TRUE(lastTaken.count("TempsJoue"));
    for (const auto& [name, mask] : ledger_.waitingAtCleanLaunch) {
        EXPECT_GE(ledger_.resentAtCleanLaunch[name], 1) << name << " waited and was not sent again";
        EXPECT_GE(Statistic(name).value("max", -1LL), mask) << name;
    }
    std::printf(
        "--- statistics: %d hold the last value the server took; %zu waited on the device and went out "
        "at the clean launch\n",
        statisticsChecked, ledger_.waitingAtCleanLaunch.size());

    // The frames and the exits.
    std::printf("--- frame step (wall time, %zu steps): median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                ledger_.frames.steps.size(), ledger_.frames.Quantile(0.5) * 1e3, ledger_.frames.Quantile(0.99) * 1e3,
                ledger_.frames.Max() * 1e3);
    EXPECT_LT(ledger_.frames.Max(), kStallSeconds) << "a frame waited for the network";
    for (const int status : ledger_.exits) EXPECT_EQ(status, 0) << "a console did not end normally";
}

}   // namespace
}   // namespace emblem::e2e
