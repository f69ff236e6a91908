// The board's two totals: what each update reads, adds and writes, and what waits on the
// device when a request fails.
#include "online/Board.h"
#include "tests/online/Services.h"

namespace emblem::testing {
namespace {

using engine::http::FakeAnswer;
using engine::http::Method;

// The same addresses FakeServices::Answer builds: reads carry the public code, writes the private
// one. An entry name is appended, and for a write also "/TOTAL".
const std::string kRead = std::string(kBoard) + "/lb/" + kPublicCode + "/pipe-get/";
const std::string kWrite = std::string(kBoard) + "/lb/" + kPrivateCode + "/add-pipe/";

class BoardTest : public OnlineTest {
protected:
    // The waiting amounts must be in the store before Start, because the first updates go out at
    // launch and add them. The store is new on each call, so nothing carries over from an earlier
    // case.
    void StartWith(std::int32_t opensWaiting, std::int32_t secondsWaiting) {
        auto store = std::make_unique<engine::MemoryPrefs>();
        store->set_int("OuvertureDreamloRetard", opensWaiting);
        store->set_int("TempsDreamloRetard", secondsWaiting);
        Start(std::move(store));
    }
    // Takes all the issued requests, so a second call in the same test sees just what was sent in
    // between.
    std::vector<std::string> Writes(const std::string& entry) {
        return StartingWith(To(Requests(), kWrite + entry), "GET");
    }
    // The lines of `log` that mention the board's open update, in order.
    static std::vector<std::string> OpenLines(const std::vector<std::string>& log) {
        std::vector<std::string> lines;
        for (const std::string& line : log) {
            // "Received: OK" names no entry, so a play-time write would match as well; the tests
            // using this helper leave Temps off the board. "info: 120" is the total those tests
            // store. "Error: " with a capital E picks up transport errors but not the "error: "
            // level in front of other lines.
            if (line.find("Ouverture") != std::string::npos || line.find("OUVERTURE") != std::string::npos ||
                line == "info: Received: OK" || line == "info: 120" || line.find("Error: ") != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }
};

TEST(BoardReply, TheTotalIsTheSecondFieldOfTheEntrysAnswerAndOnlyADecimalIntegerCounts) {
    using Kind = board::Total::Kind;
    struct Case {
        const char* entry;
        const char* reply;
        board::Total expected;
    };
    // An empty reply or a lone entry name has no second field, which is kept apart from a garbled
    // one. Blanks and line ends around the number are dropped, so " 37 \r\n" is 37. The range is
    // that of a 32-bit signed integer: 2147483648 is one too many and counts as not an integer.
    const Case cases[] = {
        {"Ouverture", "Ouverture|120|1700000000", {Kind::Value, 120}},
        {"Temps", "Temps|0|1700000000", {Kind::Value, 0}},
        {"Temps", "Temps| 37 \r\n|x", {Kind::Value, 37}},
        {"Temps", "Temps|-5|1", {Kind::Value, -5}},
        {"Temps", "", {Kind::NoSecondField, 0}},
        {"Ouverture", "Ouverture", {Kind::NoSecondField, 0}},
        {"Ouverture", "Ouverture||1", {Kind::NotInteger, 0}},
        {"Ouverture", "Ouverture|12a|1", {Kind::NotInteger, 0}},
        {"Ouverture", "Ouverture|2147483648|1", {Kind::NotInteger, 0}},
        {"Ouverture", "Ouverture|1.5|1", {Kind::NotInteger, 0}},
        // Garbled on the way: a bar lost shifts the fields, and another entry's answer is not
        // this one's. Taking the time of the last write for the total would set the board to it.
        {"Temps",
         "Temps\x01"
         "150|1798097600",
         {Kind::Garbled, 0}},
        {"Temps", "Temps150|1798097600", {Kind::Garbled, 0}},
        {"Ouverture", "Temps|5|1700000000", {Kind::Garbled, 0}},
        {"Temps", "Temps|150", {Kind::Value, 150}},   // an answer without the time
        // Fields after the third are the board's own: ignored.
        {"Ouverture", "Ouverture|120|17|x", {Kind::Value, 120}},
        {"Temps", "Temps|1|0|1798097600", {Kind::Value, 1}},
        {"Temps", "Temps||1|2", {Kind::NotInteger, 0}},
    };
    for (const Case& c : cases) {
        const board::Total total = board::ParseTotal(c.reply, c.entry);
        EXPECT_EQ(total.kind, c.expected.kind) << c.reply;
        // The value is checked for failed kinds too: it must be 0, not a partly read number such
        // as the 12 of "12a".
        EXPECT_EQ(total.value, c.expected.value) << c.reply;
    }
}

TEST_F(BoardTest, AnOpenAddsItselfAndTheOpensThatWaited) {
    services.board = {{"Ouverture", 120}};
    // 120 on the board, 2 that waited and this launch make 123.
    StartWith(2, 0);
    Frames(3);
    EXPECT_EQ(services.board["Ouverture"], 123);
    EXPECT_EQ(prefs().get_int("OuvertureDreamloRetard"), 0);
    // The log shows the 2 opens that waited, without this one, and the total as read, 120, both
    // before and after the write; the 123 written is not in these lines.
    EXPECT_EQ(OpenLines(Log()),
              (std::vector<std::string>{"info: Received: Ouverture|120|1700000000", "info: OUVERTURE = 2", "info: 120",
                                        "info: Received: OK", "info: 120"}));
    // Board requests go out without headers, so the ticket used for the backend is not sent to the
    // board's host.
    for (const auto& request : fake->requests()) {
        if (request.url.rfind(kBoard, 0) == 0) {
            EXPECT_TRUE(request.headers.empty()) << request.url;
        }
    }
}

// A board that says more than ENTRY|TOTAL|UPDATED is still read: the open goes out, and so
// does the play time.
TEST_F(BoardTest, AnAnswerWithFieldsAfterTheTimeIsRead) {
    // Just the two reads are routed. The writes still reach the services, whose board starts
    // empty, so the totals checked below can come from nothing but the game's own writes: 120 + 2
    // + 1 and 500 + 37.
    routes = [&](engine::http::FakeBackend& backend) {
        backend.route(Method::Get, kRead + "Ouverture", FakeAnswer::reply(200, "Ouverture|120|17|x"));
        backend.route(Method::Get, kRead + "Temps", FakeAnswer::reply(200, "Temps|500|1700000000|extra|more"));
    };
    StartWith(2, 37);
    Frames(3);
    EXPECT_EQ(Writes("Ouverture"), std::vector<std::string>{"GET " + kWrite + "Ouverture/123"});
    EXPECT_EQ(services.board["Ouverture"], 123);
    EXPECT_EQ(services.board["Temps"], 537);
    EXPECT_EQ(prefs().get_int("OuvertureDreamloRetard"), 0);
    EXPECT_EQ(prefs().get_int("TempsDreamloRetard"), 0);
}

TEST_F(BoardTest, AFailedOpenUpdateWaitsOnTheDeviceExceptWhenNoAnswerCame) {
    struct Case {
        const char* what;
        std::string url;   // the request that fails
        FakeAnswer answer;
        std::int32_t waiting;   // opens waiting afterwards (2 before)
        std::string logged;     // the line it logs ("" none)
    };
    // From 2 waiting, 3 means this open joined them and 2 means it was not kept. It is dropped
    // when the read gets no answer and also when the total is not an integer; a failed write keeps
    // it even without an answer. The oversized body is 2 << 20 = 2097152 bytes, twice the limit
    // named in the log line.
    const Case cases[] = {
        {"read refused", kRead + "Ouverture", FakeAnswer::connection_error(), 2, ""},
        {"read silent", kRead + "Ouverture", FakeAnswer::never(), 2, ""},
        {"read 500", kRead + "Ouverture", FakeAnswer::reply(500, "oops"), 3, "error: : HTTP Error: HTTP/1.1 500"},
        {"read too large", kRead + "Ouverture", FakeAnswer::reply(200, std::string(2 << 20, '1')), 3,
         "error: : Error: the answer is larger than 1048576 bytes"},
        {"no second field", kRead + "Ouverture", FakeAnswer::reply(200, "Ouverture"), 3,
         "warning: board entry Ouverture: the answer has no total; this open waits"},
        {"never written", kRead + "Ouverture", FakeAnswer::reply(200, ""), 3,
         "warning: board entry Ouverture: the answer has no total; this open waits"},
        {"not a number", kRead + "Ouverture", FakeAnswer::reply(200, "Ouverture|many|1"), 2,
         "warning: board entry Ouverture: the answer's total is not an integer; nothing is written"},
        {"garbled", kRead + "Ouverture",
         FakeAnswer::reply(200,
                           "Ouverture\x7f"
                           "120|1700000000"),
         3, "warning: board entry Ouverture: the answer is not ENTRY|TOTAL|UPDATED of this entry; this open waits"},
        {"write 403", kWrite + "Ouverture/123", FakeAnswer::reply(403, "ERROR: unknown board"), 3,
         "error: : HTTP Error: HTTP/1.1 403"},
        {"write refused", kWrite + "Ouverture/123", FakeAnswer::connection_error(), 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services.board = {{"Ouverture", 120}};
        routes = [&](engine::http::FakeBackend& backend) { backend.route(Method::Get, c.url, c.answer); };
        StartWith(2, 0);
        // Play-time cycles at 5 s and 10 s fall inside these 11 s, so one logged line and a board
        // still at 120 also show that they do not repeat the open update.
        Seconds(11);
        EXPECT_EQ(prefs().get_int("OuvertureDreamloRetard"), c.waiting);
        EXPECT_EQ(services.board["Ouverture"], 120);
        const auto log = Log();
        if (!c.logged.empty()) {
            EXPECT_EQ(Count(log, c.logged), 1);
        }
        // Errors and warnings together must be exactly the expected line, or none at all: a
        // refused or silent request leaves no trace among the open update's lines.
        EXPECT_TRUE(StartingWith(OpenLines(log), "error").size() + StartingWith(OpenLines(log), "warning").size() ==
                    (c.logged.empty() ? 0u : 1u));
    }
}

TEST_F(BoardTest, AnOpenThatWaitedIsAddedAtTheNextLaunch) {
    const auto file = temp_.path() / "prefs.sqlite";
    services.board = {{"Ouverture", 120}};
    // The prefix covers writes of both entries, whatever total they carry. The read still works,
    // so the first launch gets as far as trying to write 121, and its one open waits.
    routes = [&](engine::http::FakeBackend& backend) {
        backend.route_prefix(Method::Get, kWrite, FakeAnswer::reply(500, "down"));
    };
    StartOn(file);
    Frames(3);
    EXPECT_EQ(prefs().get_int("OuvertureDreamloRetard"), 1);
    // Routes are applied when an engine starts, so clearing them here takes effect with the second
    // launch. The board kept its 120, which gives 120 + 1 waiting + 1 new = 122.
    routes = nullptr;
    StartOn(file);
    Frames(3);
    EXPECT_EQ(services.board["Ouverture"], 122);
    EXPECT_EQ(prefs().get_int("OuvertureDreamloRetard"), 0);
}

// A write the board took may still come back as a failure (the answer lost on the way): the
// next read shows whether the board holds the total written, and what that write carried is
// not added a second time. A write the board never saw is still added later.
TEST_F(BoardTest, AWriteWhoseAnswerWasLostIsAddedOnceWhetherTheBoardTookItOrNot) {
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken, answer lost" : "refused");
        const auto file = temp_.path() / (taken ? "taken.sqlite" : "refused.sqlite");
        {
            // The store is filled and committed in its own scope, so it is closed before StartOn
            // opens the same file.
            auto store = engine::try_open_sqlite_prefs(file);
            ASSERT_TRUE(store.ok());
            store.value()->set_int("OuvertureDreamloRetard", 2);
            store.value()->set_int("TempsDreamloRetard", 37);
            ASSERT_TRUE(store.value()->commit().ok());
        }
        services.board = {{"Ouverture", 120}, {"Temps", 500}};
        bool firstWrites = true;
        // Both branches look alike to the game, a connection error on the write. With answerLost
        // the services store the total first; with the route the request never gets to them.
        if (taken) {
            services.answerLost = [&](const engine::http::Request& request) {
                return firstWrites && request.url.rfind(kWrite, 0) == 0;
            };
        } else {
            routes = [&](engine::http::FakeBackend& backend) {
                backend.route_prefix(Method::Get, kWrite, FakeAnswer::connection_error());
            };
        }
        StartOn(file);
        Frames(2);
        EXPECT_EQ(services.board["Ouverture"], taken ? 123 : 120);
        EXPECT_EQ(services.board["Temps"], taken ? 537 : 500);
        // The device keeps 2 + 1 opens in both cases, since the failure alone does not tell
        // whether the board took them.
        EXPECT_EQ(prefs().get_int("OuvertureDreamloRetard"), 3);

        // The answers come back; the next cycle and the next launch settle the writes.
        firstWrites = false;
        routes = nullptr;
        // Setting `routes` to null affects later starts, so the running fake has to be cleared and
        // given the services again here.
        fake->clear_routes();
        services.Install(*fake);
        Seconds(6);
        // The sum is checked because the split depends on when the cycle ran. A write counted
        // twice would make it exceed 543, and a lost one would leave it short.
        EXPECT_EQ(services.board["Temps"] + prefs().get_int("TempsDreamloRetard"), 500 + 37 + 6)
            << "every second counted is on the board or waits, once";
        StartOn(file);
        Frames(2);
        // If the write was taken, the board is at 123 and this launch adds 1. If it was refused,
        // the board is at 120 and gets the 3 waiting plus 1. Both end at 124.
        EXPECT_EQ(services.board["Ouverture"], 124) << "two opens that waited, the lost one and this one";
        EXPECT_EQ(prefs().get_int("OuvertureDreamloRetard"), 0);
        // The function refers to firstWrites, which ends with this pass of the loop, and the
        // refused case must not lose answers this way.
        services.answerLost = nullptr;
    }
}

TEST_F(BoardTest, PlayTimeAddsWhatWaitedAndKeepsTheSecondsCountedDuringTheWrite) {
    services.board = {{"Temps", 500}};
    routes = [&](engine::http::FakeBackend& backend) {
        // The route takes this write instead of the services and answers it after 3 s, which
        // leaves time for new seconds to be counted while it is pending.
        backend.route(Method::Get, kWrite + "Temps/537", FakeAnswer::reply(200, "OK").after(3));
    };
    StartWith(0, 37);
    Frames(1);
    EXPECT_EQ(Writes("Temps"), std::vector<std::string>{"GET " + kWrite + "Temps/537"});
    // Once the write is confirmed, the 37 it carried must go from the device but not the 3 counted
    // since; resetting the store to 0 would lose them.
    Seconds(3.05);
    EXPECT_EQ(prefs().get_int("TempsDreamloRetard"), 3) << "the seconds counted while the write was under way";
}

TEST_F(BoardTest, WhenEveryRequestFailsTheSecondsWaitAndACycleRunsEveryFiveSeconds) {
    routes = [&](engine::http::FakeBackend& backend) {
        backend.route_prefix(Method::Get, kBoard, FakeAnswer::connection_error());
    };
    StartWith(0, 0);
    // Discards the requests of the launch, so that the count below covers the later cycles.
    Requests();
    // The extra half second keeps the checks clear of the cycle that starts at 10 s.
    Seconds(10.5);
    EXPECT_EQ(prefs().get_int("TempsDreamloRetard"), 10);
    // Taken once and counted several times, since a second Log() would no longer hold these lines.
    const auto log = Log();
    EXPECT_EQ(Count(log, "info: MAJ Time 10"), 1);
    EXPECT_EQ(Count(log, "error: AVANT YIELD"), 3);
    EXPECT_EQ(Count(log, "error: APRES YIELD"), 2);
    EXPECT_EQ(To(Requests(), kRead + "Temps").size(), 2u);   // at 5 s and 10 s; the first went out at start

    // The board comes back: everything that waited goes out with the next cycle.
    fake->clear_routes();
    services.Install(*fake);
    // The failed cycles left their seconds on the device, so the one at 15 s carries all 15: 1000
    // + 15 = 1015.
    services.board = {{"Temps", 1000}};
    Seconds(5);   // the next cycle starts at 15 s
    EXPECT_EQ(services.board["Temps"], 1015);
    EXPECT_EQ(prefs().get_int("TempsDreamloRetard"), 0);
}

TEST_F(BoardTest, WithoutCodesNothingGoesToTheBoard) {
    // Has to come before the start, when the settings are handed to the engine. Clearing one code
    // is enough to stop reads and writes alike, though the private code is still set.
    settings.board_public_code.clear();
    StartWith(0, 0);
    Seconds(11);
    EXPECT_TRUE(To(Requests(), kBoard).empty());
    // Without codes the seconds still pile up on the device, 11 in 11 s, but this open is not kept
    // as waiting.
    EXPECT_EQ(prefs().get_int("TempsDreamloRetard"), 11);
    EXPECT_EQ(prefs().get_int("OuvertureDreamloRetard"), 0);
    EXPECT_EQ(StartingWith(Log(), "warning: the board's codes are not set").size(), 2u);
}

}   // namespace
}   // namespace emblem::testing
