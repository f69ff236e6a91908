// The ads manager's start, banner and rewarded ad, on the real scene with a scripted SDK.
#include <gtest/gtest.h>

#include "tests/ads/AdsFixture.h"

namespace emblem {
namespace {

using testing::AdsManagerTest;

// Keeps the lines that start with prefix; the empty default keeps all. The level is not looked at,
// so error lines come back too.
std::vector<std::string> InfoLines(const std::vector<engine::LogLine>& lines, const std::string& prefix = "") {
    std::vector<std::string> texts;
    for (const auto& line : lines) {
        if (line.text.rfind(prefix, 0) == 0) texts.push_back(line.text);
    }
    return texts;
}

TEST_F(AdsManagerTest, BeforeTheFirstFrameStartsTheSdkMakesAndLoadsTheBannerAndLoadsBothFullScreenAds) {
    Start();
    const auto lines = InfoLines(TakeLog(), "Load");
    // Comparing whole vectors checks the order as well: banner, rewarded, interstitial.
    EXPECT_EQ(lines, (std::vector<std::string>{"Loading banner ad.", "Loading the rewarded ad.",
                                               "Loading the interstitial ad."}));
    EXPECT_EQ(sdk().initializations, 1);
    EXPECT_EQ(sdk().banners_created, 1);
    ASSERT_EQ(sdk().banner_requests.size(), 1u);
    EXPECT_EQ(sdk().banner_requests[0].keywords, (std::vector<std::string>{"game"}));
    EXPECT_EQ(sdk().rewarded_requests[0].keywords, (std::vector<std::string>{"game"}));
    EXPECT_TRUE(sdk().interstitial_requests[0].keywords.empty()) << "interstitial requests carry no keyword";
    EXPECT_EQ(sdk().units, (std::vector<std::string>{"banner", "rewarded", "interstitial"}));
    // The fake has been asked to initialize but answers at a poll, so the manager is not ready
    // before a frame has run.
    EXPECT_FALSE(ads().isInit);

    Frames(1);
    EXPECT_TRUE(ads().isInit);
    EXPECT_TRUE(ads().isLoaded);
    EXPECT_TRUE(ads().interIsLoaded);
    // The banner's steps come first because they ran during the start; "FAKE" is the fake's init
    // status, which arrives with the frame.
    EXPECT_EQ(DebugText(), "Creating banner\nLoading banner\nAdRequest(keywords:game)ADREQUEST\nFAKEINIT");
    const auto loaded = InfoLines(TakeLog(), "Rewarded ad loaded");
    EXPECT_EQ(loaded, (std::vector<std::string>{"Rewarded ad loaded with response : fake rewarded"}));
}

TEST_F(AdsManagerTest, ShowRewardedAdWithNothingLoadedStartsALoadAndShowsNothing) {
    // Must be assigned before Start, because BeforeStart calls it; this way even the first load
    // fails.
    configure = [](testing::FakeSdk& sdk, engine::ServiceSettings&) { sdk.fill_rewarded = false; };
    Start();
    Frames(1);
    const auto errors = TakeLog();
    EXPECT_EQ(InfoLines(errors, "Rewarded ad failed"),
              (std::vector<std::string>{"Rewarded ad failed to load an ad with error : Code: 3, Message: no fill"}));
    OpenClassicPuzzle(0);
    ads().ShowRewardedAd();
    // One load from the start, which failed, and one from this press.
    EXPECT_EQ(sdk().rewarded_loads, 2);
    EXPECT_EQ(sdk().rewarded_shows, 0);
    LetPassesRun();
    EXPECT_FALSE(Found(0));
    EXPECT_EQ(ads().count, 0) << "no display, no reload task";
}

TEST_F(AdsManagerTest, ALoadedMarkWithoutAnAdShowsNothingClearsTheMarkAndTheNextCallLoads) {
    Start();
    Frames(1);
    ASSERT_TRUE(ads().isLoaded);
    // With the mark set, a load only throws the ad away.
    ads().LoadRewardedAd();
    // Still the one load from the start: the call reached no SDK request, though it dropped the
    // ad.
    EXPECT_EQ(sdk().rewarded_loads, 1);
    EXPECT_TRUE(ads().isLoaded);

    // The mark is set but the ad is gone, so this press only clears the mark; the next one finds
    // no mark and loads.
    ads().ShowRewardedAd();
    EXPECT_FALSE(ads().isLoaded);
    EXPECT_EQ(sdk().rewarded_shows, 0);
    EXPECT_EQ(sdk().rewarded_loads, 1);
    ads().ShowRewardedAd();
    EXPECT_EQ(sdk().rewarded_loads, 2);
}

TEST_F(AdsManagerTest, AnAdTheSdkRefusesLosesItsMarkSilently) {
    Start();
    Frames(1);
    // Set after the ad has loaded, so the refusal comes from can_show at display time and not from
    // a failed load.
    sdk().refuse_show = true;
    ads().ShowRewardedAd();
    EXPECT_FALSE(ads().isLoaded);
    EXPECT_EQ(sdk().rewarded_shows, 0);
    LetPassesRun();
    EXPECT_EQ(ads().count, 0);
}

TEST_F(AdsManagerTest, ARewardEarnedOnThePuzzleItStartedFromSolvesItOnceAndTheNextPassShowsTheBanner) {
    Start();
    Frames(1);
    OpenClassicPuzzle(0);
    ASSERT_EQ(Tap(game().State(false).adButton), engine::ui::TapResult::Handled);
    EXPECT_EQ(sdk().rewarded_shows, 1);
    // Taken after the display, so the comparison below counts only the request the reward causes.
    const std::size_t banner_loads = sdk().banner_requests.size();

    sdk().earn_reward();
    EXPECT_TRUE(Found(0));
    EXPECT_TRUE(ads().inter);
    EXPECT_EQ(prefs().get_int("LogosFindCountTotal"), 1);
    EXPECT_FALSE(game().State(false).adButton->active) << "the win step hides the ad button";
    EXPECT_EQ(sdk().banner_requests.size(), banner_loads + 1) << "a new banner request";

    // The frame loop runs under the ad: the pass waits until it is closed.
    Frames(30);
    // Thirty frames are three times what LetPassesRun allows, yet no pass has run, because
    // covering is still true.
    EXPECT_EQ(ads().count, 0);
    EXPECT_EQ(Occurrences(DebugText(), "Recompense"), 0);
    sdk().dismiss();
    LetPassesRun();
    EXPECT_EQ(Occurrences(DebugText(), "Recompense"), 1);
    EXPECT_EQ(Occurrences(DebugText(), "Rewarded Ad full screen content closed"), 2)
        << "a load, then the pass that sees it";
    EXPECT_EQ(sdk().banner_shows, 1);
    EXPECT_FALSE(ads().inter);
    EXPECT_TRUE(ads().isLoaded);
    // Still 1 after the passes, so the reward was not applied a second time.
    EXPECT_EQ(prefs().get_int("LogosFindCountTotal"), 1);
}

TEST_F(AdsManagerTest, AnAdClosedBeforeTheRewardSolvesNothing) {
    Start();
    Frames(1);
    OpenClassicPuzzle(0);
    ads().ShowRewardedAd();
    // Drops the reward handler without running it, which is how the fake plays an ad closed early.
    sdk().dismiss();
    LetPassesRun();
    EXPECT_FALSE(Found(0));
    EXPECT_TRUE(game().State(false).adButton->active);
    EXPECT_GE(Occurrences(DebugText(), "Rewarded Ad full screen content closed"), 1);
    // No reward means no "Recompense" line and no banner shown by the pass, though the reload
    // itself still happens.
    EXPECT_EQ(Occurrences(DebugText(), "Recompense"), 0);
    EXPECT_EQ(sdk().banner_shows, 0);
}

TEST_F(AdsManagerTest, ARewardForAPuzzleThatIsNoLongerOnScreenSolvesNothing) {
    struct Case {
        const char* what;
        std::function<void()> move_on;
    };
    const Case cases[] = {
        {"stepped to the next logo", [this] { game().Right(); }},
        {"left the puzzle", [this] { inGame().QuitGame(); }},
        {"left and opened another logo",
         [this] {
             // Here another puzzle is on screen when the reward comes, so the check on logo 1
             // below matters: the reward must not move over to it.
             inGame().QuitGame();
             TapChild(game().State(false).grid, "1");
         }},
    };
    // Each round calls Start again, and BeforeStart makes a new FakeSdk, so the display count of 1
    // holds for every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        Frames(1);
        OpenClassicPuzzle(0);
        ads().ShowRewardedAd();
        ASSERT_EQ(sdk().rewarded_shows, 1);
        // Between the display and the reward, so the puzzle the ad started from is no longer the
        // current one.
        c.move_on();
        sdk().earn_reward();
        EXPECT_FALSE(Found(0));
        EXPECT_FALSE(Found(1));
        EXPECT_EQ(prefs().get_int("LogosFindCountTotal"), 0);
        EXPECT_TRUE(ads().inter) << "the reward was still earned";
    }
}

TEST_F(AdsManagerTest, ARewardWithNoPuzzleOnScreenSolvesNothing) {
    Start();
    Frames(1);
    // Called from the main menu, with no puzzle opened; both totals are checked because classic
    // and special-mode logos are counted apart.
    ads().ShowRewardedAd();
    sdk().earn_reward();
    EXPECT_EQ(prefs().get_int("LogosFindCountTotal"), 0);
    EXPECT_EQ(prefs().get_int("LogosFindCountTotalModes"), 0);
}

TEST_F(AdsManagerTest, ARewardSolvesASpecialModePuzzleToo) {
    Start();
    Frames(1);
    // Same path as the classic puzzle, but with State(true) and separate preference keys; the
    // tapped "3" ends up at the end of the lock key.
    menu().EnterChoixModes();
    game().EnterChoixLogoModes(0);
    TapChild(game().State(true).grid, "3");
    ASSERT_EQ(Tap(game().State(true).adButton), engine::ui::TapResult::Handled);
    sdk().earn_reward();
    EXPECT_EQ(prefs().get_int("isLogoModesniv1lock3"), 1);
    EXPECT_EQ(prefs().get_int("LogosFindCountTotalModes"), 1);
}

TEST_F(AdsManagerTest, RewardedRetriesStopAtTheTwoHundredAndFiftiethPassAndTheCountStartsAgain) {
    Start();
    Frames(1);
    // Set after the first ad has loaded, so that ad can be shown and only the reloads fail.
    sdk().fill_rewarded = false;
    ads().ShowRewardedAd();
    sdk().dismiss();
    // Read after the display, so the difference below counts retries alone.
    const int loads_before = sdk().rewarded_loads;
    // 250 passes of 0.02 s are 5 s, so a frame is 0.01 s; the 100 frames on top show that no
    // further pass follows.
    Frames(600);   // 250 passes of 0.02 s take 500 frames
    EXPECT_EQ(sdk().rewarded_loads - loads_before, 250);
    EXPECT_EQ(ads().count, 0);
    EXPECT_FALSE(ads().isLoaded);
    // Enough time for 50 more passes, if any were still running.
    Frames(100);
    EXPECT_EQ(sdk().rewarded_loads - loads_before, 250) << "the retries have stopped";
}

TEST_F(AdsManagerTest, ThePassCountAddsUpOverDisplaysUntilItReachesTheLimit) {
    Start();
    Frames(1);
    for (int display = 1; display <= 3; ++display) {
        ads().ShowRewardedAd();
        sdk().dismiss();
        LetPassesRun();
        // Each display takes two passes: one asks for a load, the next sees it.
        EXPECT_EQ(ads().count, 2 * display);
    }
}

// The pass after a load came in must not throw that ad away: the next press shows it.
TEST_F(AdsManagerTest, TheReloadPassKeepsAnAdThatLoadedBetweenPasses) {
    Start();
    Frames(1);
    // Set once the first ad is loaded, so it holds back the reload alone.
    sdk().hold_loads = true;
    ads().ShowRewardedAd();
    sdk().dismiss();
    Frames(3);   // the first pass asks for a load
    // The load from the start and the one the first pass asked for, which is still unanswered.
    ASSERT_EQ(sdk().rewarded_loads, 2);
    // Delivers the ad between two passes; the next pass must see the mark and stop instead of
    // loading again.
    sdk().answer_held();
    LetPassesRun();
    EXPECT_TRUE(ads().isLoaded);
    EXPECT_EQ(sdk().rewarded_loads, 2) << "no pass asked again";
    ads().ShowRewardedAd();
    // hold_loads is still on, so the ad shown here can only be the one answer_held delivered.
    EXPECT_EQ(sdk().rewarded_shows, 2);
}

TEST_F(AdsManagerTest, DestroyAdReplacesTheBannerAndMakesOneWhenThereIsNone) {
    Start();
    Frames(1);
    ads().DestroyAd();
    EXPECT_EQ(sdk().banner_destroys, 1);
    EXPECT_EQ(sdk().banners_created, 2);
    EXPECT_EQ(sdk().banner_requests.size(), 2u);
    EXPECT_EQ(Occurrences(DebugText(), "Destroy Banner"), 1);

    // Empties the manager's pointer without calling destroy, to reach the case with no banner.
    ads()._bannerView.reset();
    ads().DestroyAd();
    EXPECT_EQ(sdk().banners_created, 3);
    EXPECT_EQ(sdk().banner_requests.size(), 3u);
    EXPECT_EQ(Occurrences(DebugText(), "Destroy Banner"), 1);
    // One at the start, one as the replacement and one made when there was none.
    EXPECT_EQ(Occurrences(DebugText(), "Creating banner"), 3);
}

}   // namespace
}   // namespace emblem
