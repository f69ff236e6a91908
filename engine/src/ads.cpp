/*
 * Names the advertising states as text and supplies an Sdk that has no ads to offer. Its requests
 * put their answer in a queue, and poll() runs that queue, so a caller goes through the same
 * asynchronous steps as with a real provider. Loads answer with a null ad and an error, while
 * consent counts as not required.
 */
#include "engine/ads.h"

#include <utility>

namespace engine::ads {

std::string AdRequest::text() const {
    std::string text = "AdRequest(keywords:";
    // The comma goes before each keyword but the first: two keywords a and b give
    // "AdRequest(keywords:a,b)".
    for (std::size_t i = 0; i < keywords.size(); ++i) text += (i ? "," : "") + keywords[i];
    return text + ")";
}

const char* consent_status_name(ConsentStatus status) {
    switch (status) {
    case ConsentStatus::Unknown: return "unknown";
    case ConsentStatus::Required: return "required";
    case ConsentStatus::NotRequired: return "not_required";
    case ConsentStatus::Obtained: return "obtained";
    }
    // Reached only by a value outside the enumeration, which then reads as unknown.
    return "unknown";
}

const char* full_screen_state_name(FullScreenState state) {
    switch (state) {
    case FullScreenState::None: return "none";
    case FullScreenState::Loaded: return "loaded";
    case FullScreenState::Showing: return "showing";
    }
    return "none";
}

namespace {

// Handlers are never called from inside the call that asked for them: they wait for the
// next poll, as a real SDK's answers would.
class NullSdk final : public Sdk {
public:
    void set_events_on_main_thread(bool) override {}
    void initialize(std::function<void(const InitStatus&)> on_complete) override {
        later([on_complete = std::move(on_complete)] { on_complete(InitStatus{"no ad provider"}); });
    }
    std::shared_ptr<Banner> create_banner(const std::string&, BannerSize, BannerPosition) override {
        // A real object whose methods do nothing, so callers can use the banner without a null
        // check.
        return std::make_shared<NullBanner>();
    }
    void load_interstitial(const std::string&, const AdRequest&, InterstitialLoaded on_loaded) override {
        later([on_loaded = std::move(on_loaded)] { on_loaded(nullptr, kNoProvider); });
    }
    void load_rewarded(const std::string&, const AdRequest&, RewardedLoaded on_loaded) override {
        later([on_loaded = std::move(on_loaded)] { on_loaded(nullptr, kNoProvider); });
    }
    void request_consent_info_update(const ConsentRequestParameters&,
                                     std::function<void(MaybeError)> on_updated) override {
        // No error is passed, so the update counts as a success, and consent_status() then says
        // that no form is needed.
        later([on_updated = std::move(on_updated)] { on_updated(std::nullopt); });
    }
    bool is_consent_form_available() const override { return false; }
    ConsentStatus consent_status() const override { return ConsentStatus::NotRequired; }
    void load_consent_form(ConsentFormLoaded on_loaded) override {
        later([on_loaded = std::move(on_loaded)] { on_loaded(nullptr, kNoProvider); });
    }
    void poll(double) override {
        // The queue is swapped for an empty one first. A handler may ask for something new while
        // it runs; that answer joins the new queue and waits for the next poll, and the loop's own
        // vector does not change.
        for (auto& handler : std::exchange(queued_, {})) handler();
    }
    bool covers_game() const override { return false; }
    State state() const override { return {}; }
    float banner_strip_height() const override { return 0; }

private:
    struct NullBanner final : Banner {
        void load(const AdRequest&) override {}
        void show() override {}
        void hide() override {}
        void destroy() override {}
    };
    inline static const AdError kNoProvider{0, "no ad provider"};
    // The handler is owned by the queue until it has run, so it must not rely on references to the
    // caller's locals.
    void later(std::function<void()> handler) { queued_.push_back(std::move(handler)); }
    std::vector<std::function<void()>> queued_;
};

}   // namespace

std::unique_ptr<Sdk> make_null_sdk() { return std::make_unique<NullSdk>(); }

}   // namespace engine::ads
