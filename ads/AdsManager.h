#pragma once
// Advertising behind the consent form: the consent flow at creation; the SDK's start, the
// banner and the first rewarded load before the first frame; an interstitial on every
// IntervalleInter-th showInter; the rewarded ad whose reward solves the puzzle it was started
// from. Which controls call what is in docs/ads.md.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/ads.h"
#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/task.h"
#include "engine/ui.h"

namespace emblem {

class InGameManager;
class MenuManager;

class AdsManager : public engine::SceneObject {
public:
    std::shared_ptr<engine::ads::Banner> _bannerView;
    std::shared_ptr<engine::ads::InterstitialAd> interstitialAd;
    bool interIsLoaded = false;
    std::int32_t IntervalleInter = 8;
    std::int32_t IntervalleActuel = 0;
    bool isInit = false;

private:
    std::shared_ptr<engine::ads::RewardedAd> rewardedAd;

public:
    bool isLoaded = false;
    bool inter = false;
    engine::ui::NodeRef textDebug;
    InGameManager* inGameManager = nullptr;
    MenuManager* menuManager = nullptr;   // which screen is shown
    std::int32_t count = 0;

private:
    std::shared_ptr<engine::ads::ConsentForm> _consentForm;

public:
    void on_create() override;        // the consent flow
    void on_first_frame() override;   // SDK start, banner, rewarded load, first interstitial load

    // Banner.
    void CreateBannerView();
    void LoadAd();
    void DestroyAd();

    // Rewarded ad.
    void LoadRewardedAd();
    void ShowRewardedAd();
    void DestroyRec();
    /// The rewarded reload task, unstarted.
    engine::Task RewardedReload();

    // Interstitial ad.
    void loadInter();
    void showInter();
    void destroyInter();
    /// The interstitial reload task, unstarted.
    engine::Task InterReload();

    // Consent; the On... operations are the SDK's handlers.
    void OnConsentInfoUpdated(engine::ads::MaybeError error);
    void LoadConsentForm();
    void OnLoadConsentForm(std::shared_ptr<engine::ads::ConsentForm> consentForm, engine::ads::MaybeError error);
    void OnShowForm(engine::ads::MaybeError error);

    void describe(engine::ClassInfo& info);

private:
    // The puzzle a rewarded display was started from.
    struct Puzzle {
        bool modes = false;
        std::int32_t niv = 0;
        std::int32_t num = 0;
        friend bool operator==(const Puzzle&, const Puzzle&) = default;
    };
    std::optional<Puzzle> PuzzleOnScreen() const;
    void OnReward();
    /// Appends a progress note to the debug text.
    void Note(const std::string& note);
    /// Wraps an SDK handler so that it does nothing once this object is gone.
    template <typename F>
    auto Guarded(F handler) {
        return [alive = std::weak_ptr<int>(alive_), handler = std::move(handler)](auto&&... arguments) {
            if (!alive.expired()) handler(std::forward<decltype(arguments)>(arguments)...);
        };
    }

    std::optional<Puzzle> rewardPuzzle_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}   // namespace emblem
