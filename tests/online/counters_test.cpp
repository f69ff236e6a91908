// The find counters: a find shows the count read plus one and adds exactly one on the service;
// a found logo shows its count; a read that ends without a count stops the indicator; a count
// arriving after its puzzle was left or replaced is not shown on another logo.
#include "tests/online/Services.h"

namespace emblem::testing {
namespace {

using engine::http::FakeAnswer;
using engine::http::Method;

class CountersTest : public OnlineTest {
protected:
    // `path` is also the key in services.counters, so one string names both the request and the
    // stored value.
    static std::string Url(const std::string& path) { return std::string(kCounters) + "/v1/counters/" + path; }
    const NodeRef& CountText(Mode mode) { return IsModes(mode) ? inGame().textInfoModes : inGame().textInfo; }
    const NodeRef& Loading(Mode mode) { return IsModes(mode) ? inGame().objetLoadModes : inGame().objetLoad; }
    // Levels count from 1 here, while Find and Open take an index from 0; the logo index is the
    // same in both. Classic level 1, logo 5 gives the key "isLogoniv1lock5".
    void MarkFound(Mode mode, int levelNumber, int index) {
        prefs().set_int((IsModes(mode) ? "isLogoModesniv" : "isLogoniv") + std::to_string(levelNumber) + "lock" +
                            std::to_string(index),
                        1);
    }
};

TEST_F(CountersTest, AFindShowsTheCountReadPlusOneAndAddsExactlyOneOnTheService) {
    struct Case {
        Mode mode;
        int levelIndex, index;
        std::string path;
        std::int32_t stored;
        std::string line;
    };
    // The path numbers levels from 1 with two digits in both modes. The logged line holds the
    // count read, the level, the logo and the count shown, but its level starts at 1 for Classic
    // and at 0 for Modes: index 4 is "Niv05" in the path and 4 in the line.
    const Case cases[] = {
        {Mode::Classic, 0, 3, "StatsLogos/LogoFindNiv01/3", 41, "info: Change Firebase 41 1 3 42"},
        {Mode::Classic, 9, 0, "StatsLogos/LogoFindNiv10/0", 0, "info: Change Firebase 0 10 0 1"},
        {Mode::Modes, 4, 2, "StatsLogosModes/LogoFindNiv05/2", 4, "info: Change Firebase 4 4 2 5"},
        {Mode::Modes, 0, 0, "StatsLogosModes/LogoFindNiv01/0", 7, "info: Change Firebase 7 0 0 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        services.counters = {{c.path, c.stored}};
        Start();
        Frames(1);
        // Levels after the first must be unlocked before a find there. The two drains that follow
        // remove what the launch sent and logged, so the exact checks below see this find alone.
        if (c.levelIndex > 0) Unlock(c.mode, c.levelIndex + 1);
        Requests();
        TakeLog();
        Find(c.mode, c.levelIndex, c.index);
        // The indicator is on as soon as the find is made, before a frame has run and the count
        // can arrive.
        EXPECT_TRUE(Loading(c.mode)->active);
        Frames(1);
        EXPECT_EQ(TextOf(CountText(c.mode)), std::to_string(c.stored + 1));
        EXPECT_FALSE(Loading(c.mode)->active);
        EXPECT_EQ(Count(Log(), c.line), 1);
        // Another player's find lands between this read and this increment: both count.
        services.counters[c.path] += 1;
        Frames(1);
        // The game asks for an increment and does not write back its own total. From 41, the other
        // find and this one give 43, while the screen keeps the 42 worked out from the read.
        EXPECT_EQ(services.counters[c.path], c.stored + 2);
        EXPECT_EQ(RequestsTo(kCounters),
                  (std::vector<std::string>{"GET " + Url(c.path), "POST " + Url(c.path) + "/increment"}));
    }
}

TEST_F(CountersTest, AFoundLogoShowsItsCountAndAddsNothing) {
    services.counters = {{"StatsLogos/LogoFindNiv01/5", 12}};
    Start();
    // The find is recorded in the store before the logo is opened, so opening it reads the count
    // without winning the puzzle.
    MarkFound(Mode::Classic, 1, 5);
    Open(Mode::Classic, 0, 5);
    EXPECT_TRUE(inGame().objetLoad->active);
    Frames(2);
    EXPECT_EQ(TextOf(inGame().textInfo), "12");
    EXPECT_FALSE(inGame().objetLoad->active);
    EXPECT_EQ(services.counters["StatsLogos/LogoFindNiv01/5"], 12);
    // Requests are taken once and filtered by method, then by address, as POSTs to other services
    // are allowed.
    EXPECT_TRUE(To(StartingWith(Requests(), "POST"), kCounters).empty());
}

TEST_F(CountersTest, ALateRewardShowsTheCountWithoutCountingTheFindAgain) {
    services.counters = {{"StatsLogos/LogoFindNiv01/2", 5}};
    Start();
    Find(Mode::Classic, 0, 2);
    Frames(2);
    EXPECT_EQ(TextOf(inGame().textInfo), "6");
    // The reward comes after the win has been counted, 5 to 6. Counting it again would leave 7 on
    // the service, and adding one to a new read would show 7.
    inGame().RecompenseADS();
    Frames(2);
    EXPECT_EQ(TextOf(inGame().textInfo), "6");
    EXPECT_EQ(services.counters["StatsLogos/LogoFindNiv01/2"], 6);
}

TEST_F(CountersTest, NothingStoredLogsOneLineAndCreatesNothing) {
    struct Case {
        Mode mode;
        int levelIndex, index;
        std::string line;
    };
    // The end of each line joins the level number, the logo and whether it is a Modes puzzle:
    // level index 2, logo 7 in Classic gives "37False".
    for (const Case& c : {Case{Mode::Classic, 2, 7, "error: RESULT.VALUE = NULL StatsLogos37False"},
                          Case{Mode::Modes, 4, 2, "error: RESULT.VALUE = NULL StatsLogosModes52True"}}) {
        SCOPED_TRACE(c.line);
        // With no entry the service answers 404, which the game logs as an error of its own kind,
        // unlike the failed reads of the next test.
        services.counters.clear();
        Start();
        Unlock(c.mode, c.levelIndex + 1);
        Find(c.mode, c.levelIndex, c.index);
        TakeLog();
        Frames(2);
        const auto log = Log();
        EXPECT_EQ(Count(log, c.line), 1);
        EXPECT_TRUE(StartingWith(log, "info: Change Firebase").empty());
        EXPECT_EQ(TextOf(CountText(c.mode)), "");
        EXPECT_FALSE(Loading(c.mode)->active);
        EXPECT_TRUE(services.counters.empty());
    }
}

TEST_F(CountersTest, AReadThatEndsWithoutACountStopsTheIndicatorAndAddsNothing) {
    struct Case {
        const char* what;
        FakeAnswer answer;
        bool warned;   // an answer the service would never give is named in a warning
    };
    // A warning is due when a 200 arrives whose value is not a whole number in range. 4294967296
    // is 2^32, past 32 bits, and "12" in quotes is text. Transport failures, silence and a 500
    // give no counter warning.
    const Case cases[] = {
        {"refused", FakeAnswer::connection_error(), false},
        {"server error", FakeAnswer::reply(500, R"({"error": "internal", "message": "x"})"), false},
        {"silence", FakeAnswer::never(), false},
        {"garbage", FakeAnswer::reply(200, "<html>"), true},
        {"text value", FakeAnswer::reply(200, R"({"value": "12"})"), true},
        {"fraction", FakeAnswer::reply(200, R"({"value": 3.5})"), true},
        {"too large", FakeAnswer::reply(200, R"({"value": 4294967296})"), true},
        {"no value", FakeAnswer::reply(200, R"({"count": 3})"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services.counters = {{"StatsLogos/LogoFindNiv01/0", 3}};
        Start();
        // Each Start makes a new fake, so the route is set after it, and before Find sends the
        // read. It covers the GET alone: an increment sent by mistake would reach the services and
        // move the 3.
        fake->route(Method::Get, Url("StatsLogos/LogoFindNiv01/0"), c.answer);
        Find(Mode::Classic, 0, 0);
        TakeLog();
        // Long enough that the indicator must have stopped even for the read that is never
        // answered.
        Seconds(11);
        EXPECT_EQ(TextOf(inGame().textInfo), "");
        EXPECT_FALSE(inGame().objetLoad->active);
        EXPECT_EQ(services.counters["StatsLogos/LogoFindNiv01/0"], 3);
        const auto warnings = StartingWith(Log(), "warning: counter StatsLogos/LogoFindNiv01/0: ");
        EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u);
    }
}

TEST_F(CountersTest, ACountArrivingAfterItsPuzzleWasLeftOrReplacedStaysOffTheLogoOnScreen) {
    services.counters = {{"StatsLogos/LogoFindNiv01/0", 10}, {"StatsLogos/LogoFindNiv01/1", 20}};
    // With 2 s per answer, logo 0's read is due at 2 s and logo 1's, sent at 1 s, at 3 s. The
    // checks at 2.1 s and 3.6 s fall just after each.
    services.delay = 2;
    Start();
    MarkFound(Mode::Classic, 1, 1);
    Find(Mode::Classic, 0, 0);
    Seconds(1);
    game().Right();   // to logo 1, found: its own read starts now
    Seconds(1.1);     // logo 0's count arrives while logo 1 is on screen
    EXPECT_EQ(TextOf(inGame().textInfo), "");
    // The indicator still belongs to logo 1's pending read; logo 0's answer must not switch it
    // off.
    EXPECT_TRUE(inGame().objetLoad->active);
    Seconds(1.5);
    EXPECT_EQ(TextOf(inGame().textInfo), "20");
    EXPECT_FALSE(inGame().objetLoad->active);
    // The increment follows the read at about 2 s. The service raises the counter on receiving it,
    // so 11 is there before the delayed answer returns.
    EXPECT_EQ(services.counters["StatsLogos/LogoFindNiv01/0"], 11) << "the win still counts";

    // Left before the count arrived: nothing is shown anywhere.
    Find(Mode::Classic, 0, 2);
    services.counters["StatsLogos/LogoFindNiv01/2"] = 0;
    inGame().QuitGame();
    // Waits well past the 2 s delay, so a late answer would have had time to reach the text.
    Seconds(5);
    EXPECT_EQ(TextOf(inGame().textInfo), "");
}

TEST_F(CountersTest, WithoutTheCountersNoReadIsSentAndTheIndicatorStops) {
    // Set before the start, since the game judges the address at launch and logs the error once.
    settings.counters_url = "ftp://counters.test";
    services.counters = {{"StatsLogos/LogoFindNiv01/0", 3}};
    Start();
    EXPECT_EQ(Count(Log(), "error: Could not resolve all firebase dependencies : UnavailableInvalid"), 1);
    Find(Mode::Classic, 0, 0);
    // Two frames are enough: with no request to wait for, the indicator stops without a timeout.
    Frames(2);
    EXPECT_FALSE(inGame().objetLoad->active);
    EXPECT_EQ(TextOf(inGame().textInfo), "");
    EXPECT_TRUE(RequestsTo("ftp://").empty());
    EXPECT_EQ(services.counters["StatsLogos/LogoFindNiv01/0"], 3);
}

}   // namespace
}   // namespace emblem::testing
