// The interstitial on every IntervalleInter-th showInter, on a scripted SDK.
#include <gtest/gtest.h>

#include "tests/ads/AdsFixture.h"

namespace emblem {
namespace {

using testing::AdsManagerTest;

TEST_F(AdsManagerTest, AnInterstitialShowsOnEveryIntervalleInterthCall) {
    // shown_at holds the calls, counted from 1, on which an ad must appear among the 24 made.
    struct Case {
        std::int32_t interval;
        std::vector<int> shown_at;
    };
    // An interval of 8 gives 8, 16 and 24, and 1 gives every call. Zero and negative values turn
    // the interstitial off instead of showing it each time.
    const Case cases[] = {
        {8, {8, 16, 24}},
        {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {0, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        Start();
        // Set after Start(), on the manager the new game uses; the frame that follows lets the
        // first ad load.
        ads().IntervalleInter = c.interval;
        Frames(1);
        std::vector<int> shown_at;
        for (int call = 1; call <= 24; ++call) {
            // A show is recognised by the SDK's counter going up during the call, since
            // showInter() is not asked for a result.
            const int before = sdk().interstitial_shows;
            ads().showInter();
            if (sdk().interstitial_shows == before) continue;
            shown_at.push_back(call);
            EXPECT_EQ(ads().IntervalleActuel, 0);
            EXPECT_FALSE(ads().interIsLoaded);
            // Closed at once; the reload task brings the next one.
            sdk().dismiss();
            // 8 frames at 90 a second are about 0.09 s, room for one reload pass; without a fresh
            // ad the next threshold would pass with nothing to show.
            Frames(8);
            EXPECT_TRUE(ads().interIsLoaded);
        }
        EXPECT_EQ(shown_at, c.shown_at);
    }
}

TEST_F(AdsManagerTest, AtTheThresholdWithNoInterstitialReadyNothingChangesAndTheNextCallTriesAgain) {
    configure = [](testing::FakeSdk& sdk, engine::ServiceSettings&) { sdk.fill_interstitial = false; };
    Start();
    Frames(1);
    // Calls 1 to 7 bring the count to 7. The eighth and ninth would reach 8 but find no ad, so the
    // count stays at 7 and each later call tries again.
    for (int call = 1; call <= 9; ++call) ads().showInter();
    EXPECT_EQ(ads().IntervalleActuel, 7) << "the count stops below the threshold";
    EXPECT_EQ(sdk().interstitial_loads, 1) << "only the first load: nothing reloads before a display";

    sdk().fill_interstitial = true;
    ads().loadInter();
    Frames(1);
    sdk().refuse_show = true;
    // Empties the log, so the single line expected below can only come from the showInter() that
    // follows.
    TakeLog();
    ads().showInter();
    const auto lines = TakeLog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Interstitial ad is not ready yet.");
    EXPECT_EQ(ads().IntervalleActuel, 7);
    // A refused show uses nothing up: the ad and the count are both kept, and the next call
    // displays it without another load.
    EXPECT_TRUE(ads().interIsLoaded);

    sdk().refuse_show = false;
    ads().showInter();
    EXPECT_EQ(sdk().interstitial_shows, 1);
    EXPECT_EQ(ads().IntervalleActuel, 0);
}

TEST_F(AdsManagerTest, LoadInterWithTheMarkSetThrowsTheAdAwayAndAsksForNothing) {
    Start();
    Frames(1);
    ASSERT_TRUE(ads().interIsLoaded);
    TakeLog();
    ads().loadInter();
    EXPECT_EQ(TakeLog().back().text, "Loading the interstitial ad.");
    EXPECT_EQ(sdk().interstitial_loads, 1);
    EXPECT_TRUE(ads().interIsLoaded);
    EXPECT_EQ(ads().interstitialAd, nullptr);
    // The threshold then finds no ad: nothing shows and the count stays.
    ads().IntervalleInter = 1;
    ads().showInter();
    EXPECT_EQ(sdk().interstitial_shows, 0);
}

TEST_F(AdsManagerTest, TheInterstitialReloadWaitsUntilTheAdIsClosedAndKeepsWhatItLoaded) {
    Start();
    Frames(1);
    ads().IntervalleInter = 1;
    ads().showInter();
    ASSERT_EQ(sdk().interstitial_shows, 1);
    // About 0.44 s, in which the 0.05 s reload task would have come round several times if the ad
    // did not hold it back.
    Frames(40);
    EXPECT_EQ(sdk().interstitial_loads, 1) << "no pass while the ad covers the game";
    // Leaves the load unanswered, so the request can be counted before its ad arrives.
    sdk().hold_loads = true;
    sdk().dismiss();
    Frames(2);   // the pass that stood waiting runs as soon as the ad is closed
    EXPECT_EQ(sdk().interstitial_loads, 2);
    sdk().answer_held();
    // Long enough for about four more passes, none of which may ask again.
    Frames(20);
    EXPECT_EQ(sdk().interstitial_loads, 2) << "no pass asks again once one has loaded";
    ads().showInter();
    EXPECT_EQ(sdk().interstitial_shows, 2) << "the ad the pass loaded is kept";
}

TEST_F(AdsManagerTest, LeavingAPuzzleCountsTowardsTheInterstitial) {
    Start();
    Frames(1);
    menu().EnterChoixClassiques();
    game().EnterChoixLogoClass(0);
    for (int leave = 1; leave <= 8; ++leave) {
        TapChild(game().State(false).grid, "0");
        // 5 is the open puzzle and 4 the grid it is left for; checking both makes sure each round
        // really enters and leaves.
        ASSERT_EQ(menu().where, 5);
        Back();
        ASSERT_EQ(menu().where, 4);
        EXPECT_EQ(sdk().interstitial_shows, leave == 8 ? 1 : 0) << "after leave " << leave;
    }
}

}   // namespace
}   // namespace emblem
