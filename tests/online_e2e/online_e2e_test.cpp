// The console against a real emblem-server on loopback: the whole online road of a run, two
// players finding the same logo, a server down, and a server killed and restarted during play.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include <nlohmann/json.hpp>

#include "tests/online_e2e/Processes.h"
#include "tests/support/Fixture.h"

namespace emblem::e2e {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

// Same shape as the paths seeded in SetUp, so this counter already exists, at 0, before a test
// gives it another value.
constexpr const char* kLogo = "StatsLogos/LogoFindNiv01/0";
// The value expected once logo 0 alone of its block is found: ten digits, the first one set. It is
// compared as text with pref 10 and spliced unquoted into JSON, where it is the number 1000000000.
constexpr const char* kMask = "1000000000";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// Keeps order and duplicates, so the size of the result is a count of sends: a check for 1 fails
// on a repeated request as well as on a missing one.
Lines Matching(const Lines& lines, const std::string& part) {
    Lines found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& l) { return Contains(l, part); });
    return found;
}
// Prints what a run showed, for whoever reads the test's output.
void Show(const std::string& title, const Lines& lines) {
    std::printf("--- %s\n", title.c_str());
    for (const std::string& line : lines) std::printf("    %s\n", line.c_str());
}

// Gives each test its own folder, server, board and seeded counters, so totals can be checked as
// exact numbers. The server runs on loopback and is driven through its admin routes, while the
// consoles under test reach it only through the settings file that Config writes.
class OnlineEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp and the test body is not run, so server_ is not touched
        // while empty. SIGPIPE is ignored because writing to a pipe or socket whose other end has
        // died would otherwise end the whole test process.
        if (ServerProgram().empty()) GTEST_SKIP() << "emblem-server is not built (set EMBLEM_SERVER to test another)";
        ::signal(SIGPIPE, SIG_IGN);
        catalogue_ = testing::WriteFixtureCatalogue(temp_.path() / "catalogue");
        std::filesystem::create_directories(temp_.path() / "server");
        server_.emplace(temp_.path() / "server");
        ASSERT_TRUE(server_->Start()) << "emblem-server did not answer on " << server_->url();
        // The reply carries two codes, one for reading the board and one for adding to it. Both go
        // into the console's settings and into Board below.
        const Reply board = server_->Admin("POST", "/v1/admin/boards", "{}");
        ASSERT_EQ(board.status, 200) << board.body;
        public_ = json::parse(board.body).at("public");
        private_ = json::parse(board.body).at("private");
        // A board entry is written once by the operators: the game only adds to a total it read.
        for (const char* entry : {"Ouverture", "Temps"})
            ASSERT_EQ(Board("add-pipe/" + std::string(entry) + "/0").status, 200);
        json paths = json::array();
        // Level numbers are padded to two digits: 1 gives LogoFindNiv01 and 10 gives
        // LogoFindNiv10. Ten levels of 20 logos make 200 counters, all seeded at 0 in one request.
        for (int level = 1; level <= 10; ++level) {
            for (int index = 0; index < 20; ++index) {
                paths.push_back("StatsLogos/LogoFindNiv" + std::string(level < 10 ? "0" : "") + std::to_string(level) +
                                "/" + std::to_string(index));
            }
        }
        ASSERT_EQ(server_->Admin("POST", "/v1/admin/counters/seed", json{{"paths", paths}, {"value", 0}}.dump()).status,
                  200);
    }

    Reply Board(const std::string& rest) const {
        // Matches only at the start of the path: "add-pipe/Temps/0" goes out with the private
        // code, "pipe-get/Temps" with the public one.
        const bool write = rest.rfind("add-pipe", 0) == 0;
        return Call("GET", server_->url() + "/lb/" + (write ? private_ : public_) + "/" + rest);
    }
    std::int64_t BoardTotal(const std::string& entry) const {
        const std::string reply = Board("pipe-get/" + entry).body;
        // The total is the number after the first bar: a reply starting "Temps|12|" gives 12, as
        // strtoll stops at the next bar. A reply without a bar gives -1, which cannot be mistaken
        // for a total of 0.
        const std::size_t bar = reply.find('|');
        return bar == std::string::npos ? -1 : std::strtoll(reply.c_str() + bar + 1, nullptr, 10);
    }
    // Settings pointing at `url` (the server, or a closed port). No consent form: it would lie
    // over the notice and take its taps.
    std::string Config(const std::string& name, const std::string& url) {
        const auto file = temp_.path() / (name + ".json");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a console is given its path. All four services share one address,
        // which is why the tests have to sort the request list by route.
        std::ofstream(file) << json{
            {"backend_url", url},
            {"counters_url", url},
            {"board_url", url},
            {"ads_url", url},
            {"board_public_code", public_},
            {"board_private_code", private_},
            {"consent_geography",
             "other"}}.dump();
        return file.string();
    }
    // The prefs name decides who is playing: reusing it within a test continues the same player's
    // saved state, and a different name makes a separate player.
    std::vector<std::string> Options(const std::string& config, const std::string& prefs) {
        return {"--catalogue", catalogue_.file.string(), "--prefs", (temp_.path() / prefs).string(), "--config",
                config};
    }
    // Spells logo 0 of classic level 1 ("ACME"): the first four pool letters.
    static void FindFirstLogo(Console& console) {
        // A failed ASSERT in this helper leaves only the helper; the calling test goes on with the
        // failure recorded.
        ASSERT_EQ(console.Ask("call GameManager.GenerateGame 0 GameManager.logosNiv1 true false"), "ok");
        for (int i = 0; i < 4; ++i) ASSERT_EQ(console.Ask("tap GameManager.choixLettres/" + std::to_string(i)), "ok");
        // Read straight after the last tap, with no settle between, so the find must be saved
        // locally without waiting for an answer.
        ASSERT_EQ(console.Ask("pref isLogoniv1lock0"), "1");
    }
    std::string Down() { return Config("down", "http://127.0.0.1:" + std::to_string(ClosedPort())); }

    // Members are destroyed in reverse order, so the server goes before the folder it was given.
    testing::TempFolder temp_;
    testing::FixtureCatalogue catalogue_;
    std::optional<Server> server_;
    std::string public_, private_;
};

TEST_F(OnlineEndToEnd, ARunLogsInSendsItsStatisticsShowsTheNoticeAndCountsAFind) {
    testing::WriteTinyPng(temp_.path() / "notice.png", {200, 60, 40});
    std::ifstream png_file(temp_.path() / "notice.png", std::ios::binary);
    PictureServer pictures({std::istreambuf_iterator<char>(png_file), std::istreambuf_iterator<char>()});
    const json notice = {{"data",
                          {{"Notif2Text", "Twenty new logos"},
                           {"Notif2IsAfficheButton", "1"},
                           {"Notif2CouleurText", "2"},
                           {"Notif2LienButton", "https://example.org/news"},
                           {"Notif2ButtonText", "See them"},
                           {"Notif2LienImage", pictures.url()}}}};
    ASSERT_EQ(server_->Admin("PUT", "/v1/admin/title-data", notice.dump()).status, 200);
    // Starting from 41 rather than the seeded 0 means the 42 expected later can only come from
    // reading the server's value and adding one.
    ASSERT_EQ(server_->Admin("PUT", std::string("/v1/admin/counters/") + kLogo, R"({"value": 41})").status, 200);

    Console console(Options(Config("online", server_->url()), "prefs.sqlite"));
    ASSERT_EQ(console.Ask("settle"), "ok");
    ASSERT_EQ(console.Ask("wait 3"), "ok");
    ASSERT_EQ(console.Ask("settle"), "ok");
    const Lines first = console.List("requests");
    Show("requests after start", first);
    // Board, picture and ad lines are left out, so the positions checked below depend only on the
    // order of these three routes. The size check comes first because entries 0 to 3 are then
    // indexed.
    Lines backend;   // the game backend's requests (the ads go to the same server)
    for (const std::string& line : first) {
        for (const char* route : {"/v1/login", "/v1/statistics", "/v1/title-data"}) {
            if (Contains(line, route)) backend.push_back(line);
        }
    }
    ASSERT_GE(backend.size(), 4u);
    EXPECT_EQ(backend[0].rfind("POST " + server_->url() + "/v1/login {\"title_id\":", 0), 0u);
    EXPECT_EQ(backend[1],
              "POST " + server_->url() + "/v1/statistics {\"statistics\":[{\"name\":\"Ouverture\",\"value\":1}]}");
    EXPECT_EQ(backend[2], "GET " + server_->url() + "/v1/title-data");
    // Only the beginning is compared, since the number of seconds played is not fixed.
    EXPECT_EQ(
        backend[3].rfind("POST " + server_->url() + "/v1/statistics {\"statistics\":[{\"name\":\"TempsJoue\",", 0), 0u);
    EXPECT_EQ(Matching(first, pictures.url()).size(), 1u);
    EXPECT_EQ(Matching(first, "/add-pipe/Ouverture/1").size(), 1u);

    // The notice: its picture, its colour, its link.
    EXPECT_EQ(console.Ask("active PlayfabManager.notifObject"), "true");
    EXPECT_EQ(console.Ask("sprite PlayfabManager.rawImageNotif"), "notice/picture");
    EXPECT_EQ(console.Ask("active PlayfabManager.buttonCloseImage"), "true");
    EXPECT_EQ(console.Ask("text PlayfabManager.textNotif"), "Twenty new logos");
    EXPECT_EQ(console.Ask("text PlayfabManager.buttonNotif"), "See them");
    EXPECT_EQ(console.Ask("tap PlayfabManager.buttonNotif"), "ok");
    // Compares the whole list, so the tap must have opened this link once and nothing else.
    EXPECT_EQ(console.List("urls"), Lines{"https://example.org/news"});
    EXPECT_EQ(console.Ask("tap PlayfabManager.buttonCloseImage"), "ok");
    EXPECT_EQ(console.Ask("active PlayfabManager.notifObject"), "false");

    // The play-time loop: another "TempsJoue" ten seconds after the answer, with a larger total.
    ASSERT_EQ(console.Ask("wait 11"), "ok");
    ASSERT_EQ(console.Ask("settle"), "ok");
    // One match is expected although the start already sent a TempsJoue: reading the list also
    // empties it, so each call shows only what was sent since the one before.
    const Lines later = Matching(console.List("requests"), "TempsJoue");
    Show("play time ten seconds later", later);
    EXPECT_EQ(later.size(), 1u);

    // A classic find: its block's mask, and its counter raised by exactly one.
    FindFirstLogo(console);
    ASSERT_EQ(console.Ask("settle"), "ok");
    const Lines find = console.List("requests");
    Show("requests of a find", find);
    EXPECT_EQ(Matching(find, "{\"statistics\":[{\"name\":\"Logo1-0\",\"value\":" + std::string(kMask) + "}]}").size(),
              1u);
    // The console asks for an increment instead of writing 42 itself; the test with two players
    // depends on this.
    EXPECT_EQ(Matching(find, "POST " + server_->url() + "/v1/counters/" + kLogo + "/increment").size(), 1u);
    EXPECT_EQ(console.Ask("text InGameManager.textInfo"), "42");
    EXPECT_EQ(console.Ask("active InGameManager.objetLoad"), "false");
    EXPECT_EQ(server_->Counter(kLogo), 42);
    // The mask waits in this pref until the statistic is accepted, then the pref returns to 0.
    // With the server down it keeps the mask.
    EXPECT_EQ(console.Ask("pref 10"), "0");

    const Lines log = console.List("log");
    // The filter shortens only what is printed; the checks below search the full log.
    Show("log (online lines)", [&] {
        Lines online;
        for (const std::string& line : log) {
            if (!Contains(line, "MAJ Time") && !Contains(line, "Add time") && !Contains(line, "YIELD"))
                online.push_back(line);
        }
        return online;
    }());
    for (const char* line : {"info: Successful login/account create !", "info: Successfull leaderboard TIME",
                             "info: Notif2Text: Twenty new logos", "error: 4", "info: Send TimeOpen",
                             "info: Change Firebase 41 1 0 42", "info: Successfull leaderboard STATS"}) {
        EXPECT_EQ(Matching(log, line).size() >= 1, true) << line;
    }

    // The board's totals: this open, and every second counted that is not still waiting.
    ASSERT_EQ(console.Ask("wait 6"), "ok");
    ASSERT_EQ(console.Ask("settle"), "ok");
    // Both figures are asked for while the console still runs, and the board is read after Finish.
    // With 25 seconds counted and 3 waiting, the board must hold 22, give or take one.
    const long long counted = std::stoll(console.Ask("time"));
    const long long waiting = std::stoll(console.Ask("pref TempsDreamloRetard"));
    EXPECT_EQ(console.Finish(), 0);
    std::printf("--- board: Ouverture %lld, Temps %lld (+%lld waiting of %lld counted)\n",
                static_cast<long long>(BoardTotal("Ouverture")), static_cast<long long>(BoardTotal("Temps")), waiting,
                counted);
    EXPECT_EQ(BoardTotal("Ouverture"), 1);
    EXPECT_NEAR(BoardTotal("Temps") + waiting, counted, 1);
}

// Starting at 10, two finds must end at 12. If each console wrote back the total it had read plus
// one, both could write 11 and one find would vanish.
TEST_F(OnlineEndToEnd, TwoPlayersFindingTheSameLogoAtOnceRaiseItsCounterByTwo) {
    ASSERT_EQ(server_->Admin("PUT", std::string("/v1/admin/counters/") + kLogo, R"({"value": 10})").status, 200);
    const std::string config = Config("online", server_->url());
    Console one(Options(config, "one.sqlite")), two(Options(config, "two.sqlite"));
    ASSERT_EQ(one.Ask("settle"), "ok");
    ASSERT_EQ(two.Ask("settle"), "ok");
    // Both reads leave before either answer is handled: both players see 11 (when the reads
    // arrive first), and the service adds each find.
    FindFirstLogo(one);
    FindFirstLogo(two);
    ASSERT_EQ(one.Ask("frames 1"), "ok");
    ASSERT_EQ(two.Ask("frames 1"), "ok");
    ASSERT_EQ(one.Ask("settle"), "ok");
    ASSERT_EQ(two.Ask("settle"), "ok");
    const std::string shown[] = {one.Ask("text InGameManager.textInfo"), two.Ask("text InGameManager.textInfo")};
    std::printf("--- two players found the logo at 10: they saw %s and %s; the counter is %lld\n", shown[0].c_str(),
                shown[1].c_str(), static_cast<long long>(server_->Counter(kLogo)));
    // A player sees 11 if the read came before the other's increment and 12 if it came after. The
    // order is not fixed, so either is accepted; the server's own counter has to be exact.
    for (const std::string& count : shown) EXPECT_TRUE(count == "11" || count == "12") << count;
    EXPECT_EQ(server_->Counter(kLogo), 12);
}

TEST_F(OnlineEndToEnd, WithTheServerDownNothingIsLostAndTheNextRunSendsWhatWaited) {
    {
        // The server itself keeps running; only this console's settings point at a closed port.
        // The inner block ends this run before the next console opens the same prefs.
        Console offline(Options(Down(), "prefs.sqlite"));
        ASSERT_EQ(offline.Ask("settle"), "ok");
        FindFirstLogo(offline);
        ASSERT_EQ(offline.Ask("wait 12"), "ok");
        ASSERT_EQ(offline.Ask("settle"), "ok");
        EXPECT_EQ(offline.Ask("pref 10"), kMask);
        EXPECT_EQ(offline.Ask("get PlayfabManager.isLogin"), "false");
        EXPECT_EQ(Matching(offline.List("log"), "info: Error while logging in/creating account").size(), 1u);
        EXPECT_EQ(offline.Finish(), 0);
    }
    Console online(Options(Config("online", server_->url()), "prefs.sqlite"));
    ASSERT_EQ(online.Ask("settle"), "ok");
    ASSERT_EQ(online.Ask("settle"), "ok");
    const Lines sent = online.List("requests");
    Show("the next run's requests", sent);
    // The pattern leaves out the surrounding list, unlike the check in the first test, so the
    // waiting mask may travel together with other statistics.
    EXPECT_EQ(Matching(sent, "{\"name\":\"Logo1-0\",\"value\":" + std::string(kMask) + "}").size(), 1u);
    EXPECT_EQ(online.Ask("pref 10"), "0");
    const json statistic = json::parse(server_->Admin("GET", "/v1/admin/statistics/Logo1-0").body, nullptr, false);
    EXPECT_EQ(statistic.value("max", 0), 1000000000) << statistic.dump();
    // A lower bound, because the second run adds seconds of its own to the 12 waited offline.
    EXPECT_GE(BoardTotal("Temps"), 12) << "the offline run's seconds";
    EXPECT_EQ(online.Finish(), 0);
}

TEST_F(OnlineEndToEnd, AServerKilledAndRestartedDuringPlayLosesNothing) {
    const std::string config = Config("online", server_->url());
    Console console(Options(config, "prefs.sqlite"));
    ASSERT_EQ(console.Ask("settle"), "ok");
    // The kill comes after the console has settled against a live server, so the find and the
    // seconds that follow meet a failure in mid-session, not at login.
    server_->Kill();
    FindFirstLogo(console);
    ASSERT_EQ(console.Ask("wait 20"), "ok");
    ASSERT_EQ(console.Ask("settle"), "ok");
    EXPECT_EQ(console.Ask("pref 10"), kMask) << "the refused statistic waits";
    // Twenty seconds were waited; one is allowed for a second not yet counted.
    ASSERT_GE(std::stoll(console.Ask("pref TempsDreamloRetard")), 19);

    // The console keeps the address from its settings, and the board codes are not renewed, so the
    // restarted server must answer at the same url and still know its board.
    ASSERT_TRUE(server_->Start());
    ASSERT_EQ(console.Ask("wait 6"), "ok");
    ASSERT_EQ(console.Ask("settle"), "ok");
    const long long counted = std::stoll(console.Ask("time"));
    const long long waiting = std::stoll(console.Ask("pref TempsDreamloRetard"));
    // Pref 10 is printed without a check here. It is the next run that must send the mask, exactly
    // once, and bring the pref back to 0.
    std::printf("--- after the restart: board Temps %lld (+%lld waiting of %lld counted); statistic 10 waiting: %s\n",
                static_cast<long long>(BoardTotal("Temps")), waiting, counted, console.Ask("pref 10").c_str());
    EXPECT_NEAR(BoardTotal("Temps") + waiting, counted, 1) << "every second counted reached the board or still waits";
    EXPECT_EQ(console.Finish(), 0);

    Console next(Options(config, "prefs.sqlite"));
    ASSERT_EQ(next.Ask("settle"), "ok");
    ASSERT_EQ(next.Ask("settle"), "ok");
    EXPECT_EQ(next.Ask("pref 10"), "0");
    EXPECT_EQ(Matching(next.List("requests"), "\"Logo1-0\"").size(), 1u);
    EXPECT_EQ(next.Finish(), 0);
}

}   // namespace
}   // namespace emblem::e2e
