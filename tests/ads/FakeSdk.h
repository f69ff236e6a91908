/*
 * Plays the engine's ads SDK in memory: requests are recorded in public fields, and their answers
 * wait as closures in one of two queues until poll or answer_held runs them. The ads, banners and
 * forms it hands out keep a reference to the FakeSdk and write their shows into it, so it must
 * outlive them. Showing a full-screen ad sets covering, and a rewarded ad also leaves its reward
 * handler here. The test then plays the person at the screen through earn_reward, dismiss and
 * answer_form.
 */
#pragma once
// A scripted ads SDK for the ads manager's tests: loads are answered at the next poll as the
// test says (filled, failed, or held back), full-screen ads stay shown until the test earns
// the reward or dismisses them, and every call is counted.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ads.h"

namespace emblem::testing {

class FakeSdk final : public engine::ads::Sdk {
public:
    using MaybeError = engine::ads::MaybeError;

    // Only records calls. The interface gives load no callback, so a banner queues no answer and
    // the fill switches do not touch it.
    struct FakeBanner final : engine::ads::Banner {
        FakeSdk& sdk;
        explicit FakeBanner(FakeSdk& owner) : sdk(owner) {}
        void load(const engine::ads::AdRequest& request) override { sdk.banner_requests.push_back(request); }
        void show() override { ++sdk.banner_shows; }
        void hide() override {}
        void destroy() override { ++sdk.banner_destroys; }
    };
    struct FakeInterstitial final : engine::ads::InterstitialAd {
        FakeSdk& sdk;
        bool destroyed = false;
        explicit FakeInterstitial(FakeSdk& owner) : sdk(owner) {}
        // Reads refuse_show at the moment of asking, so a test can turn down an ad that has
        // already loaded.
        bool can_show() const override { return !sdk.refuse_show && !destroyed; }
        void destroy() override { destroyed = true; }
        std::string response_info() const override { return "fake interstitial"; }
        void show() override {
            // Counted without asking can_show, so the counter also shows a call made on a refused
            // or destroyed ad.
            ++sdk.interstitial_shows;
            sdk.covering = true;
        }
    };
    struct FakeRewarded final : engine::ads::RewardedAd {
        FakeSdk& sdk;
        bool destroyed = false;
        explicit FakeRewarded(FakeSdk& owner) : sdk(owner) {}
        bool can_show() const override { return !sdk.refuse_show && !destroyed; }
        void destroy() override { destroyed = true; }
        std::string response_info() const override { return "fake rewarded"; }
        void show(std::function<void(const engine::ads::Reward&)> on_reward) override {
            ++sdk.rewarded_shows;
            sdk.covering = true;
            // Kept in the SDK rather than in the ad, so the reward can still be earned after the
            // ad object is gone. A second show replaces the handler.
            sdk.on_reward = std::move(on_reward);
        }
    };
    struct FakeForm final : engine::ads::ConsentForm {
        FakeSdk& sdk;
        explicit FakeForm(FakeSdk& owner) : sdk(owner) {}
        void show(std::function<void(MaybeError)> on_dismissed) override {
            ++sdk.form_shows;
            sdk.on_form_dismissed = std::move(on_dismissed);
        }
    };

    // How loads are answered at the next poll.
    bool fill_rewarded = true;
    // The two fill switches are read when a load is requested, not when it is answered.
    bool fill_interstitial = true;
    // Applies to interstitial and rewarded loads; initialization and consent answers still come at
    // the next poll. Turning it off does not release loads already held.
    bool hold_loads = false;   // answered only by answer_held()
    bool refuse_show = false;
    // Consent.
    MaybeError consent_update_error;
    // Unlike the fill switches, both consent errors are read when the answer runs, so a change
    // made before the poll still counts.
    MaybeError form_load_error;
    engine::ads::ConsentStatus status = engine::ads::ConsentStatus::NotRequired;
    bool form_available = false;

    // What happened.
    int initializations = 0, banners_created = 0, banner_shows = 0, banner_destroys = 0;
    int rewarded_loads = 0, interstitial_loads = 0, rewarded_shows = 0, interstitial_shows = 0;
    int consent_updates = 0, form_loads = 0, form_shows = 0;
    std::vector<engine::ads::AdRequest> banner_requests, rewarded_requests, interstitial_requests;
    engine::ads::ConsentRequestParameters consent_parameters;
    // Units of banners, interstitials and rewarded ads in one list, in the order they were asked
    // for, so a test can check the order across formats.
    std::vector<std::string> units;
    bool covering = false;
    std::function<void(const engine::ads::Reward&)> on_reward;
    std::function<void(MaybeError)> on_form_dismissed;

    /// The player watches to the end: the reward handler runs (the ad stays shown).
    void earn_reward() {
        // The member is emptied before the handler runs, so a second call does nothing, and a
        // handler that shows another ad can store a new one without losing it.
        if (on_reward) std::exchange(on_reward, {})(engine::ads::Reward{"coins", 1});
    }
    /// The player closes the full-screen ad.
    void dismiss() {
        // Dropping the handler unrun is what makes a closed ad give no reward: a later earn_reward
        // finds nothing to call.
        covering = false;
        on_reward = {};
    }
    /// The player answers the consent form.
    void answer_form(engine::ads::ConsentStatus now) {
        // Set before the handler runs, so a handler that asks consent_status sees the new answer.
        status = now;
        if (on_form_dismissed) std::exchange(on_form_dismissed, {})(std::nullopt);
    }
    /// Answers every load held back so far.
    void answer_held() {
        // Runs the answers at once, without a poll. The list is taken out first, so a load
        // requested by one of them while hold_loads is on waits in the emptied held_ and does not
        // disturb the loop.
        auto held = std::exchange(held_, {});
        for (auto& answer : held) answer();
    }

    void set_events_on_main_thread(bool) override {}
    void initialize(std::function<void(const engine::ads::InitStatus&)> on_complete) override {
        ++initializations;
        later([on_complete] { on_complete(engine::ads::InitStatus{"FAKE"}); });
    }
    std::shared_ptr<engine::ads::Banner> create_banner(const std::string& unit, engine::ads::BannerSize,
                                                       engine::ads::BannerPosition) override {
        ++banners_created;
        units.push_back(unit);
        return std::make_shared<FakeBanner>(*this);
    }
    void load_interstitial(const std::string& unit, const engine::ads::AdRequest& request,
                           engine::ads::InterstitialLoaded on_loaded) override {
        ++interstitial_loads;
        units.push_back(unit);
        interstitial_requests.push_back(request);
        // Copied now, so changing fill_interstitial later does not alter a load that is queued or
        // held.
        const bool fill = fill_interstitial;
        load([this, fill, on_loaded] {
            // Either an ad or an error is passed, with the other one empty.
            if (fill) on_loaded(std::make_shared<FakeInterstitial>(*this), std::nullopt);
            else on_loaded(nullptr, engine::ads::AdError{3, "no fill"});
        });
    }
    void load_rewarded(const std::string& unit, const engine::ads::AdRequest& request,
                       engine::ads::RewardedLoaded on_loaded) override {
        ++rewarded_loads;
        units.push_back(unit);
        rewarded_requests.push_back(request);
        const bool fill = fill_rewarded;
        load([this, fill, on_loaded] {
            if (fill) on_loaded(std::make_shared<FakeRewarded>(*this), std::nullopt);
            else on_loaded(nullptr, engine::ads::AdError{3, "no fill"});
        });
    }
    void request_consent_info_update(const engine::ads::ConsentRequestParameters& parameters,
                                     std::function<void(MaybeError)> on_updated) override {
        ++consent_updates;
        consent_parameters = parameters;
        later([this, on_updated] { on_updated(consent_update_error); });
    }
    bool is_consent_form_available() const override { return form_available; }
    engine::ads::ConsentStatus consent_status() const override { return status; }
    void load_consent_form(engine::ads::ConsentFormLoaded on_loaded) override {
        ++form_loads;
        later([this, on_loaded] {
            if (form_load_error) on_loaded(nullptr, form_load_error);
            else on_loaded(std::make_shared<FakeForm>(*this), std::nullopt);
        });
    }
    void poll(double) override {
        // Handlers may queue more work. Taking the list out first keeps the loop valid and leaves
        // the new work for the next poll, so a chain of requests advances one step per poll.
        auto now = std::exchange(queued_, {});
        for (auto& handler : now) handler();
    }
    bool covers_game() const override { return covering; }
    engine::ads::State state() const override { return {}; }
    float banner_strip_height() const override { return 0; }

private:
    void later(std::function<void()> handler) { queued_.push_back(std::move(handler)); }
    void load(std::function<void()> answer) {
        if (hold_loads) held_.push_back(std::move(answer));
        else later(std::move(answer));
    }
    std::vector<std::function<void()>> queued_;
    std::vector<std::function<void()>> held_;
};

}   // namespace emblem::testing
