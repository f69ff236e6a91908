#pragma once
// The house-ads SDK: an ads SDK (engine/ads.h) whose ads come from the game's own ads service
// (the `ads_url` setting; wire contract in docs/ads.md) and are drawn by the game itself, in a
// layer of the UI tree above every screen:
//
//   AdsLayer                  the layer, the last child of the root
//     banner                  the strip at the bottom; a tap opens the ad's click address
//     interstitial            full screen, modal; a tap opens the click address
//       picture, close        close appears after kInterstitialCloseDelay
//     rewarded                full screen, modal; a tap opens the click address
//       picture, countdown, close
//     consent                 the consent form, modal
//       card, accept, decline
//
// The layer's four objects are described to the registry as the class "AdsLayer", so the
// console reaches them as `AdsLayer.consent/accept` and so on.
//
// The player's answer to the consent form is kept in the saved preferences under
// kConsentChoiceKey, so the form does not come back once answered.
#include <functional>
#include <memory>
#include <string>

#include "engine/ads.h"
#include "engine/ui.h"

namespace engine {
class Engine;
}

namespace engine::ads {

/// Saved-preference key of the player's consent answer: 1 accepted, 2 declined, 0 none yet.
inline constexpr const char* kConsentChoiceKey = "AdsConsent";
/// Seconds before an interstitial's close button appears.
inline constexpr double kInterstitialCloseDelay = 2.0;
/// The banner strip: the standard 320 x 50 banner across the 1080-pixel-wide canvas.
inline constexpr float kBannerStripHeight = 170;

/// The colours the layer is drawn in (the game passes its own palette).
struct HouseAdsLook {
    ui::Color backdrop{0.07f, 0.06f, 0.05f, 0.75f};     // behind the consent form
    ui::Color full_screen{0.122f, 0.102f, 0.090f, 1};   // behind a full-screen ad
    ui::Color card{1.0f, 0.988f, 0.969f, 1};
    ui::Color strip{0.122f, 0.102f, 0.090f, 1};
    ui::Color accent{0.761f, 0.255f, 0.047f, 1};
    ui::Color neutral{0.929f, 0.898f, 0.859f, 1};
    ui::Color text{0.122f, 0.102f, 0.090f, 1};
    ui::Color text_on_dark{1, 1, 1, 1};
};

struct HouseAdsOptions {
    /// The interface language the consent form is written in, as the game numbers them:
    /// 0 French, 1 English, 2 Spanish, 3 German, 4 Italian, 5 Portuguese (others: French).
    std::function<int()> language;
    HouseAdsLook look;
    /// Whether an ad that came is worth showing to this player, from its click address (an ad
    /// for something the player already has is not); false: the load fails as "no ad" would.
    /// Rewarded ads are never asked about: the reward must stay within reach. None: every ad.
    std::function<bool(const std::string& click_url)> wanted;
    /// A tap on an ad: true when the game takes the player there itself (the SDK then opens no
    /// address and closes a full-screen ad); false or none: the click address is opened. A
    /// rewarded ad's tap always opens its address.
    std::function<bool(const std::string& click_url)> on_click;
};

/// Makes the SDK and builds its layer as the last child of `root` (the canvas). The SDK reads
/// the engine's settings, HTTP service, saved preferences, sprites and URL opener; `engine`
/// and `root` must outlive it, or the root may go first (the layer then goes with it).
std::unique_ptr<Sdk> make_house_ads(Engine& engine, ui::Node& root, HouseAdsOptions options = {});

}   // namespace engine::ads
