// The handles the house-ads SDK gives the game (banner, full-screen ads, consent form) and the
// SDK object itself. Every handle holds its SDK weakly: once the SDK is gone it does nothing.
#include <utility>

#include "engine/engine.h"
#include "house_ads/core.h"

namespace engine::ads {

namespace house {
namespace {

// Holds only a banner number, never the view itself. Core::create_banner gives every view a new
// number, so a handle kept after its banner was replaced still carries the old one.
class HouseBanner final : public Banner {
public:
    HouseBanner(std::weak_ptr<Core> core, std::uint64_t id) : core_(std::move(core)), id_(id) {}
    void load(const AdRequest& request) override {
        // The locked pointer keeps the Core alive until the call returns, even if something called
        // from it lets the SDK go.
        if (auto core = core_.lock()) core->load_banner(id_, request);
    }
    void show() override {
        if (auto core = core_.lock()) core->set_banner_hidden(id_, false);
    }
    void hide() override {
        if (auto core = core_.lock()) core->set_banner_hidden(id_, true);
    }
    void destroy() override {
        if (auto core = core_.lock()) core->destroy_banner(id_);
    }

private:
    std::weak_ptr<Core> core_;
    std::uint64_t id_;
};

// Shared by both full-screen kinds; Base is the interface the game sees. The handle co-owns the
// record, while the Core's list of records holds it weakly, so a record is freed once neither a
// handle nor a running show needs it.
template <typename Base>
class HouseFullScreen : public Base {
public:
    HouseFullScreen(std::weak_ptr<Core> core, std::shared_ptr<AdRecord> record)
        : core_(std::move(core)), record_(std::move(record)) {}
    bool can_show() const override {
        auto core = core_.lock();
        return core && core->can_show(*record_);
    }
    // Only marks the record and doesn't call the Core, so it works after the SDK is gone too. The
    // ad's data stays in place, which keeps response_info() usable afterwards.
    void destroy() override { record_->destroyed = true; }
    std::string response_info() const override {
        const Loaded& ad = record_->ad;
        return "ResponseInfo(ad_id: " + ad.creative.id_text + ", unit: " + ad.unit +
               ", format: " + format_name(ad.format) + ", image: " + ad.creative.image_url + ")";
    }

protected:
    // Hands the Core a shared reference to the record, so the ad being shown can outlive a handle
    // the game drops meanwhile. With the SDK gone, on_reward is dropped without being called.
    void show_with(std::function<void(const Reward&)> on_reward) {
        if (auto core = core_.lock()) core->show(record_, std::move(on_reward));
    }

private:
    std::weak_ptr<Core> core_;
    std::shared_ptr<AdRecord> record_;
};

class HouseInterstitial final : public HouseFullScreen<InterstitialAd> {
public:
    using HouseFullScreen::HouseFullScreen;
    // An interstitial earns nothing, so the Core receives an empty function here; it must be
    // tested before a call, since calling an empty std::function throws.
    void show() override { show_with({}); }
};

class HouseRewarded final : public HouseFullScreen<RewardedAd> {
public:
    using HouseFullScreen::HouseFullScreen;
    void show(std::function<void(const Reward&)> on_reward) override { show_with(std::move(on_reward)); }
};

class HouseConsentForm final : public ConsentForm {
public:
    explicit HouseConsentForm(std::weak_ptr<Core> core) : core_(std::move(core)) {}
    // With the SDK gone, on_dismissed is never called: a game that waits for it must not outlive
    // its SDK.
    void show(std::function<void(MaybeError)> on_dismissed) override {
        if (auto core = core_.lock()) core->show_consent_form(std::move(on_dismissed));
    }

private:
    std::weak_ptr<Core> core_;
};

// Turns a raw load result into the handle the game receives, Ad being the class to make. The
// result handler is stored inside the Core while the load runs, so it captures the Core weakly; a
// strong capture would make the Core own itself.
template <typename Ad, typename Handler>
Core::LoadDone give_out(std::weak_ptr<Core> weak, Handler on_loaded) {
    return [weak, on_loaded = std::move(on_loaded)](std::optional<Loaded> loaded, MaybeError error) {
        auto core = weak.lock();
        // The SDK went away before the load ended: the game's callback isn't called at all, not
        // even with an error.
        if (!core) return;
        if (!loaded) return on_loaded(nullptr, error);
        auto record = std::make_shared<AdRecord>(AdRecord{std::move(*loaded)});
        // Tracked before the game hears of it, so a state() call made from inside on_loaded
        // already finds this ad.
        core->track(record);
        on_loaded(std::make_shared<Ad>(weak, record), std::nullopt);
    };
}

class HouseAdsSdk final : public Sdk {
public:
    // Keeps the lasting strong reference to the Core; handles take one only for the length of a
    // call. Destroying this object is what makes the handles go quiet.
    explicit HouseAdsSdk(std::shared_ptr<Core> core) : core_(std::move(core)) {}

    // The SDK lives on the main thread: its events are always delivered there.
    void set_events_on_main_thread(bool) override {}
    void initialize(std::function<void(const InitStatus&)> on_complete) override {
        core_->initialize(std::move(on_complete));
    }
    // Size and position are ignored: the layer has a single strip, as wide as the canvas and on
    // its bottom edge.
    std::shared_ptr<Banner> create_banner(const std::string& unit, BannerSize, BannerPosition) override {
        return core_->create_banner(unit);
    }
    void load_interstitial(const std::string& unit, const AdRequest& request, InterstitialLoaded on_loaded) override {
        core_->load_full_screen(Format::Interstitial, unit, request,
                                give_out<HouseInterstitial>(core_, std::move(on_loaded)));
    }
    void load_rewarded(const std::string& unit, const AdRequest& request, RewardedLoaded on_loaded) override {
        core_->load_full_screen(Format::Rewarded, unit, request, give_out<HouseRewarded>(core_, std::move(on_loaded)));
    }
    void request_consent_info_update(const ConsentRequestParameters& parameters,
                                     std::function<void(MaybeError)> on_updated) override {
        core_->request_consent_info_update(parameters, std::move(on_updated));
    }
    bool is_consent_form_available() const override { return core_->consent_form_available(); }
    ConsentStatus consent_status() const override { return core_->consent_status(); }
    void load_consent_form(ConsentFormLoaded on_loaded) override { core_->load_consent_form(std::move(on_loaded)); }
    void poll(double now) override { core_->poll(now); }
    bool covers_game() const override { return core_->covers_game(); }
    State state() const override { return core_->state(); }
    float banner_strip_height() const override { return core_->banner_strip_height(); }

private:
    std::shared_ptr<Core> core_;
};

}   // namespace

std::shared_ptr<Banner> Core::create_banner(const std::string& unit) {
    // One strip: a new banner view takes the place of the one before.
    if (banner_) destroy_banner(banner_->id);
    // Starts from a fresh view, so the hidden flag, the ad and the impression mark of the previous
    // banner don't carry over.
    banner_ = BannerView{};
    // Numbers start at 1 because a Fetch uses 0 for "no banner". They aren't reused: after two
    // calls the first handle holds 1 and the view holds 2.
    banner_->id = next_banner_++;
    banner_->unit = unit;
    return std::make_shared<HouseBanner>(weak_from_this(), banner_->id);
}

// Both outcomes go through later(), so on_loaded never runs inside this call. Availability is read
// now, not when the queued handler runs.
void Core::load_consent_form(ConsentFormLoaded on_loaded) {
    if (!form_available_) {
        later([on_loaded = std::move(on_loaded)] {
            on_loaded(
                nullptr,
                AdError{1, "no consent form is available (the consent information says none, or was never updated)"});
        });
        return;
    }
    // The form is made at once but holds the Core weakly, as the queue it waits in belongs to that
    // same Core.
    later([on_loaded = std::move(on_loaded), form = std::make_shared<HouseConsentForm>(weak_from_this())] {
        on_loaded(form, std::nullopt);
    });
}

}   // namespace house

std::unique_ptr<Sdk> make_house_ads(Engine& engine, ui::Node& root, HouseAdsOptions options) {
    auto core = std::make_shared<house::Core>(engine, std::move(options));
    // Must come after make_shared: weak_from_this() yields an empty pointer until a shared_ptr
    // owns the Core.
    core->attach(root);
    return std::make_unique<house::HouseAdsSdk>(std::move(core));
}

}   // namespace engine::ads
