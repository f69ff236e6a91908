// The console's `ads` command and the AdsLayer paths, with the house ads on a scripted service.
#include <gtest/gtest.h>

#include "app/Console.h"
#include "tests/ads/HouseAdsFixture.h"

namespace emblem {
namespace {

using Lines = std::vector<std::string>;

class ConsoleAdsTest : public testing::HouseAdsSceneTest {
protected:
    // Each test calls this first: the session is built on the engine and scene that Start() brings
    // up, and console_ is null until then.
    void Begin() {
        Start();
        console_ = std::make_unique<ConsoleSession>(engine(), scene());
    }
    // For commands that answer with a single line. Any other number of lines fails with the
    // command's text, and an empty answer gives "" so that answer[0] is not read out of range.
    std::string One(const std::string& line) {
        auto answer = console_->execute(line);
        EXPECT_EQ(answer.size(), 1u) << line;
        return answer.empty() ? "" : answer[0];
    }
    Lines List(const std::string& line) { return console_->execute(line); }
    std::unique_ptr<ConsoleSession> console_;
};

// One continuous session: every step relies on the state left by the step before, so moving or
// dropping a command changes what the later ones see.
TEST_F(ConsoleAdsTest, DrivesEveryStateOfTheAdLayer) {
    Begin();
    EXPECT_EQ(List("ads"),
              (Lines{"consent unknown form=hidden", "banner hidden", "interstitial none", "rewarded none", "end"}));
    EXPECT_EQ(One("frames 4"), "ok");
    EXPECT_EQ(List("ads"),
              (Lines{"consent required form=shown", "banner shown", "interstitial loaded", "rewarded loaded", "end"}));
    EXPECT_EQ(One("text AdsLayer.consent/accept"), "Accepter");   // the game's language: French
    EXPECT_EQ(One("tap AdsLayer.consent/accept"), "ok");
    // The answer's lines keep a fixed order, which the indexes below rely on: 0 consent, 1 banner,
    // 2 interstitial, 3 rewarded.
    EXPECT_EQ(List("ads")[0], "consent obtained form=hidden");
    EXPECT_EQ(One("pref AdsConsent"), "1");

    EXPECT_EQ(One("tap AdsLayer.banner"), "ok");
    EXPECT_EQ(List("urls"), (Lines{"https://example.org/banner", "end"}));

    EXPECT_EQ(One("call MenuManager.EnterChoixClassiques"), "ok");
    EXPECT_EQ(One("call GameManager.EnterChoixLogoClass 0"), "ok");
    EXPECT_EQ(One("tap GameManager.ContentChoixLogoClass/0"), "ok");
    EXPECT_EQ(One("tap GameManager.buttonADSClass"), "ok");
    EXPECT_EQ(List("ads")[3], "rewarded showing");
    EXPECT_EQ(One("text AdsLayer.rewarded/countdown"), "5");
    EXPECT_EQ(One("wait 2"), "ok");
    // The countdown starts at 5, so 2 seconds later it reads 3. The 3.1 seconds waited further
    // down bring the total to 5.1, just past its end.
    EXPECT_EQ(One("text AdsLayer.rewarded/countdown"), "3");
    EXPECT_EQ(One("tap GameManager.choixLettres/0"), "ignored") << "the puzzle under the ad takes no tap";
    EXPECT_EQ(One("wait 3.1"), "ok");
    // The reward is stored when the countdown ends, while the ad is still open and before the
    // close button is tapped.
    EXPECT_EQ(One("pref isLogoniv1lock0"), "1");
    EXPECT_EQ(One("tap AdsLayer.rewarded/close"), "ok");
    EXPECT_EQ(One("frames 5"), "ok");
    EXPECT_EQ(List("ads")[3], "rewarded loaded");

    EXPECT_EQ(One("key back"), "ok");
    EXPECT_EQ(One("get AdsManager.IntervalleActuel"), "1") << "leaving the puzzle counts";
    // The count already stands at 1, so these seven calls are the second to the eighth, and the
    // last one shows the ad.
    for (int call = 2; call <= 8; ++call) EXPECT_EQ(One("call AdsManager.showInter"), "ok");
    EXPECT_EQ(List("ads")[2], "interstitial showing");
    EXPECT_EQ(One("active AdsLayer.interstitial/close"), "false");
    EXPECT_EQ(One("tap AdsLayer.interstitial/close"), "ignored");
    EXPECT_EQ(One("wait 2"), "ok");
    EXPECT_EQ(One("tap AdsLayer.interstitial/close"), "ok");
    EXPECT_EQ(List("ads")[2], "interstitial none");
    // The reload task runs every 0.05 s, so this leaves room for a few passes after the close.
    EXPECT_EQ(One("wait 0.2"), "ok");
    EXPECT_EQ(List("ads")[2], "interstitial loaded");

    const Lines requests = List("requests");
    EXPECT_NE(std::find(requests.begin(), requests.end(),
                        R"(POST http://ads/v1/ads/events {"ad_id":"rewarded","event":"reward"})"),
              requests.end());
}

}   // namespace
}   // namespace emblem
