// AdsManager: the rewarded ad and the interstitial, with their reload tasks.
#include <algorithm>
#include <limits>

#include "ads/AdsManager.h"
#include "engine/engine.h"
#include "game/GameManager.h"
#include "game/InGameManager.h"
#include "menus/MenuManager.h"

namespace emblem {

namespace {

constexpr std::int32_t kRewardedPassLimit = 250;

std::string ErrorText(const engine::ads::MaybeError& error) { return error ? error->text() : std::string("no ad"); }

// Where the frame loop runs under a full-screen ad, a reload pass stands for the moment the ad
// closed only once it has: the pass waits while the ad (or the consent form) is shown.
bool Covered(engine::Engine& engine) { return engine.ads().covers_game(); }

}   // namespace

// Rewarded ad.

void AdsManager::LoadRewardedAd() {
    if (rewardedAd) {
        rewardedAd->destroy();
        rewardedAd.reset();
    }
    if (isLoaded) return;
    engine().log().info("Loading the rewarded ad.");
    engine::ads::AdRequest request;
    request.add_keyword(engine().settings().ad_keyword);
    engine().ads().load_rewarded(
        engine().settings().ad_unit_rewarded, request,
        Guarded([this](std::shared_ptr<engine::ads::RewardedAd> ad, engine::ads::MaybeError error) {
            if (!ad || error) {
                engine().log().error("Rewarded ad failed to load an ad with error : " + ErrorText(error));
                return;
            }
            engine().log().info("Rewarded ad loaded with response : " + ad->response_info());
            rewardedAd = std::move(ad);
            isLoaded = true;
        }));
}

void AdsManager::ShowRewardedAd() {
    if (!isLoaded) {
        LoadRewardedAd();
        return;
    }
    isLoaded = false;
    if (!rewardedAd || !rewardedAd->can_show()) return;
    rewardPuzzle_ = PuzzleOnScreen();
    start_task(RewardedReload());
    rewardedAd->show(Guarded([this](const engine::ads::Reward&) { OnReward(); }));
}

std::optional<AdsManager::Puzzle> AdsManager::PuzzleOnScreen() const {
    if (!inGameManager || !inGameManager->gameManager || !menuManager) return std::nullopt;
    const GameManager& game = *inGameManager->gameManager;
    const std::int32_t where = menuManager->where;
    const bool shown = game.isOnModes ? where == 8 : where == 5;
    if (!shown || !game.responseToFind) return std::nullopt;
    return Puzzle{game.isOnModes, game.nivActu, game.numActu};
}

// The reward solves the puzzle the ad was started from, and only while that puzzle is still
// the one on screen: a reward must never win another logo.
void AdsManager::OnReward() {
    inter = true;
    const auto started = std::exchange(rewardPuzzle_, std::nullopt);
    if (started && PuzzleOnScreen() == started && inGameManager) inGameManager->Win();
    LoadAd();
}

void AdsManager::DestroyRec() {
    if (rewardedAd) rewardedAd->destroy();
}

engine::Task AdsManager::RewardedReload() {
    co_await engine::wait_seconds(0.02);
    if (Covered(engine())) co_await engine::wait_until([this] { return !Covered(engine()); });
    // A pass after a load came in keeps that ad: calling LoadRewardedAd now would destroy it
    // and leave the loaded mark without an ad.
    if (!isLoaded) LoadRewardedAd();
    engine().log().info("Rewarded Ad full screen content closed.");
    Note("Rewarded Ad full screen content closed");
    count += 1;
    if (inter) {
        inter = false;
        if (_bannerView) _bannerView->show();
        Note("Recompense");
    }
    if (!isLoaded) {
        if (count < kRewardedPassLimit) start_task(RewardedReload());
        else count = 0;
    } else if (count >= kRewardedPassLimit) {
        count = 0;
    }
}

// Interstitial ad.

void AdsManager::loadInter() {
    engine::ads::AdRequest request;   // interstitial requests carry no keyword
    if (interstitialAd) {
        interstitialAd->destroy();
        interstitialAd.reset();
    }
    engine().log().info("Loading the interstitial ad.");
    if (interIsLoaded) return;
    engine().ads().load_interstitial(
        engine().settings().ad_unit_interstitial, request,
        Guarded([this](std::shared_ptr<engine::ads::InterstitialAd> ad, engine::ads::MaybeError error) {
            if (!ad || error) {
                engine().log().info("interstitial ad failed to load an ad with error : " + ErrorText(error));
                return;
            }
            engine().log().info("Interstitial ad loaded with response : " + ad->response_info());
            interstitialAd = std::move(ad);
            interIsLoaded = true;
        }));
}

void AdsManager::showInter() {
    const std::int64_t next = std::int64_t{IntervalleActuel} + 1;
    if (next != IntervalleInter) {
        // With an interval of 0 or less the count never meets it; it stops at the largest value.
        IntervalleActuel =
            static_cast<std::int32_t>(std::min<std::int64_t>(next, std::numeric_limits<std::int32_t>::max()));
        return;
    }
    if (!interstitialAd || !interIsLoaded) return;
    if (!interstitialAd->can_show()) {
        engine().log().info("Interstitial ad is not ready yet.");
        return;
    }
    IntervalleActuel = 0;
    start_task(InterReload());
    interIsLoaded = false;
    interstitialAd->show();
}

void AdsManager::destroyInter() {
    if (interstitialAd) interstitialAd->destroy();
}

engine::Task AdsManager::InterReload() {
    co_await engine::wait_seconds(0.05);
    if (Covered(engine())) co_await engine::wait_until([this] { return !Covered(engine()); });
    // As for the rewarded ad: a pass after a load came in keeps that ad.
    if (!interIsLoaded) loadInter();
    if (!interIsLoaded) start_task(InterReload());
}

}   // namespace emblem
