#pragma once
// The ads SDK the game talks to: consent information and its form, a banner, interstitial and
// rewarded ads. It is installed from outside, as the audio output and the HTTP back end are;
// the engine polls it once per frame on the main thread, and every handler it calls runs
// there. Without an installed SDK the null one answers: nothing is available, nothing loads.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::ads {

/// An error of the SDK (a load, the consent update, the form).
struct AdError {
    int code = 0;
    std::string message;
    /// The error's text form, as the game logs it.
    std::string text() const { return "Code: " + std::to_string(code) + ", Message: " + message; }
};
using MaybeError = std::optional<AdError>;

/// What is asked of an ad request: the keyword set.
struct AdRequest {
    std::vector<std::string> keywords;
    void add_keyword(std::string keyword) { keywords.push_back(std::move(keyword)); }
    /// The request's text form.
    std::string text() const;
};

/// The result of the SDK's start.
struct InitStatus {
    std::string adapter_states;
    std::string text() const { return adapter_states; }
};

enum class BannerSize { Standard };
enum class BannerPosition { Bottom };

class Banner {
public:
    virtual ~Banner() = default;
    /// Loads `request` into the banner (no load handler: failures are the SDK's own).
    virtual void load(const AdRequest& request) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    /// Removes the banner for good.
    virtual void destroy() = 0;
};

/// What an interstitial or a rewarded ad shares.
class FullScreenAd {
public:
    virtual ~FullScreenAd() = default;
    /// Whether the ad can be shown now.
    virtual bool can_show() const = 0;
    virtual void destroy() = 0;
    /// The text form of the ad's response information.
    virtual std::string response_info() const = 0;
};

class InterstitialAd : public FullScreenAd {
public:
    virtual void show() = 0;
};

struct Reward {
    std::string type;
    int amount = 1;
};

class RewardedAd : public FullScreenAd {
public:
    /// Shows the ad; `on_reward` runs once if the player earns the reward.
    virtual void show(std::function<void(const Reward&)> on_reward) = 0;
};

enum class ConsentStatus { Unknown, Required, NotRequired, Obtained };
/// "unknown", "required", "not_required" or "obtained".
const char* consent_status_name(ConsentStatus status);
enum class DebugGeography { Disabled, Eea, NotEea };

struct ConsentRequestParameters {
    bool tag_for_under_age_of_consent = false;
    DebugGeography debug_geography = DebugGeography::Disabled;
    std::vector<std::string> test_device_hashed_ids;
};

class ConsentForm {
public:
    virtual ~ConsentForm() = default;
    /// Shows the form; `on_dismissed` runs when the player has answered it (or it failed).
    virtual void show(std::function<void(MaybeError)> on_dismissed) = 0;
};

/// Where a full-screen format stands: nothing loaded, an ad loaded and not yet shown, an ad on
/// screen.
enum class FullScreenState { None, Loaded, Showing };
/// "none", "loaded" or "showing".
const char* full_screen_state_name(FullScreenState state);

/// What the SDK shows or holds right now (the console's `ads` lists it).
struct State {
    bool consent_form_shown = false;
    bool banner_shown = false;
    FullScreenState interstitial = FullScreenState::None;
    FullScreenState rewarded = FullScreenState::None;
};

using InterstitialLoaded = std::function<void(std::shared_ptr<InterstitialAd>, MaybeError)>;
using RewardedLoaded = std::function<void(std::shared_ptr<RewardedAd>, MaybeError)>;
using ConsentFormLoaded = std::function<void(std::shared_ptr<ConsentForm>, MaybeError)>;

class Sdk {
public:
    virtual ~Sdk() = default;

    /// Deliver every ad event on the main thread (the engine's SDKs always do).
    virtual void set_events_on_main_thread(bool on_main_thread) = 0;
    virtual void initialize(std::function<void(const InitStatus&)> on_complete) = 0;

    virtual std::shared_ptr<Banner> create_banner(const std::string& unit, BannerSize size,
                                                  BannerPosition position) = 0;
    virtual void load_interstitial(const std::string& unit, const AdRequest& request, InterstitialLoaded on_loaded) = 0;
    virtual void load_rewarded(const std::string& unit, const AdRequest& request, RewardedLoaded on_loaded) = 0;

    virtual void request_consent_info_update(const ConsentRequestParameters& parameters,
                                             std::function<void(MaybeError)> on_updated) = 0;
    virtual bool is_consent_form_available() const = 0;
    virtual ConsentStatus consent_status() const = 0;
    virtual void load_consent_form(ConsentFormLoaded on_loaded) = 0;

    /// Called by the engine once per frame, before the scene objects run. `now` is the frame
    /// clock in seconds.
    virtual void poll(double now) = 0;
    /// True while a full-screen ad or the consent form covers the game.
    virtual bool covers_game() const = 0;
    /// What is shown and loaded now.
    virtual State state() const = 0;
    /// The height, in canvas pixels, of the strip at the bottom of the screen that a shown
    /// banner takes (0 while none shows). The screens keep their controls above it.
    virtual float banner_strip_height() const = 0;
};

/// The SDK of a build without ads: it starts, reports no consent form, and every load fails
/// with "no ad provider" one frame later.
std::unique_ptr<Sdk> make_null_sdk();

}   // namespace engine::ads
