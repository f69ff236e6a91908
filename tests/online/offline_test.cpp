// Offline is normal: whatever the services do (no answer, errors, garbage, silence), the game
// plays on, what waits is kept in the saved preferences, and the next good answers take it.
#include "engine/prefs.h"
#include "tests/online/Services.h"

namespace emblem::testing {
namespace {

using engine::http::FakeAnswer;
using engine::http::Method;

class OfflineTest : public OnlineTest {};

TEST_F(OfflineTest, WhatWaitedDuringAnOfflineRunGoesOutWithTheNextGoodAnswers) {
    struct Case {
        const char* what;
        FakeAnswer answer;
        std::int32_t opensWaiting;   // the open of the offline run waits unless no answer came
    };
    const Case cases[] = {
        {"refused", FakeAnswer::connection_error(), 0},
        {"server errors", FakeAnswer::reply(500, R"({"error": "internal", "message": "down"})"), 1},
        {"garbage", FakeAnswer::reply(200, std::string("\0\xff<html>", 8)), 1},
        {"silence", FakeAnswer::never(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = temp_.path() / (std::string(c.what) + ".sqlite");
        services = FakeServices{};
        services.board = {{"Ouverture", 100}, {"Temps", 1000}};
        services.counters = {{"StatsLogos/LogoFindNiv01/0", 5}};

        routes = [&](engine::http::FakeBackend& backend) {
            for (Method method : {Method::Get, Method::Post}) backend.route_prefix(method, "http://", c.answer);
        };
        StartOn(file);
        Seconds(10);
        Find(Mode::Classic, 0, 0);
        Seconds(25);
        EXPECT_EQ(engine().runtime().frame_count(), 35 * 90);
        EXPECT_EQ(prefs().get_int("isLogoniv1lock0"), 1);
        EXPECT_EQ(prefs().get_int("10"), 1000000000);
        EXPECT_EQ(prefs().get_int("OpenTime"), 34);
        EXPECT_EQ(prefs().get_int("TempsDreamloRetard"), 35);
        EXPECT_EQ(prefs().get_int("OuvertureDreamloRetard"), c.opensWaiting);
        EXPECT_TRUE(services.statistics.empty());

        // The next launch, with the services back.
        routes = nullptr;
        StartOn(file);
        Seconds(1);
        EXPECT_EQ(services.statistics.back(), (Statistic{"Logo1-0", 1000000000}));
        EXPECT_EQ(prefs().get_int("10"), 0);
        EXPECT_EQ(services.board["Ouverture"], 100 + c.opensWaiting + 1);
        EXPECT_EQ(services.board["Temps"], 1035);
        EXPECT_EQ(prefs().get_int("TempsDreamloRetard"), 1);
        EXPECT_EQ(prefs().get_int("OuvertureDreamloRetard"), 0);
        EXPECT_EQ(services.counters["StatsLogos/LogoFindNiv01/0"], 5) << "an offline find is not counted online";
    }
}

TEST_F(OfflineTest, WithOnlinePlayOffNothingLeavesTheMachineAndNothingWaitingIsLost) {
    Start();
    engine().http().set_backend(nullptr);   // what the settings' "online": false installs
    Requests();
    scene().tempsManager.refreshTime();
    scene().ouvertureManager.refreshOuverture();
    Seconds(20);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(prefs().get_int("TempsDreamloRetard"), 20);
    EXPECT_EQ(prefs().get_int("OuvertureDreamloRetard"), 0);
}

}   // namespace
}   // namespace emblem::testing
