#include <memory>
#include <string_view>

#include "app/App.h"
#include "engine/house_ads.h"
#include "scene/Look.h"

namespace emblem {

namespace {

// House ads about the game's own features say so in their click address's fragment
// ("https://…#emblem=modes"); the game then takes the player there instead of opening a page.
constexpr std::string_view kModesTarget = "#emblem=modes";
constexpr std::string_view kShareTarget = "#emblem=share";
// What the player already has, so that no ad promotes it again (saved preferences).
constexpr const char* kModesOpenedKey = "HouseAdsModesOpened";
constexpr const char* kSharedKey = "HouseAdsShared";

bool Targets(std::string_view url, std::string_view target) { return url.ends_with(target); }

}   // namespace

void InstallHouseAds(engine::Engine& engine, Scene& scene) {
    engine::ads::HouseAdsOptions options;
    // The consent form is written in the language the player chose for the game.
    // The language the SDK last asked for (its requests and the consent form).
    auto asked = std::make_shared<int>(-1);
    options.language = [&engine, asked] { return *asked = engine.prefs().get_int("RefLangue"); };
    options.look.backdrop = look::kBackdrop;
    options.look.full_screen = look::kText;
    options.look.card = look::kCard;
    options.look.strip = look::kText;
    options.look.accent = look::kAccent;
    options.look.neutral = look::kNeutral;
    options.look.text = look::kText;
    options.look.text_on_dark = look::kTextOnAccent;

    // An ad for the special mode is for a player who has never opened it; one for sharing is
    // for a player who has never used the screenshot control. Others (the operator's other
    // titles) are always welcome.
    options.wanted = [&engine](const std::string& url) {
        if (Targets(url, kModesTarget)) return engine.prefs().get_int(kModesOpenedKey) == 0;
        if (Targets(url, kShareTarget)) return engine.prefs().get_int(kSharedKey) == 0;
        return true;
    };
    options.on_click = [&scene](const std::string& url) {
        MenuManager& menu = scene.menuManager;
        if (Targets(url, kModesTarget)) {
            // Only from the main menu: elsewhere the screen moves would not start from it.
            if (menu.where == 0) menu.EnterChoixModes();
            return true;
        }
        if (Targets(url, kShareTarget)) {
            if (menu.where == 5 && scene.gameManager.buttonScreenshot && scene.gameManager.buttonScreenshot->active)
                scene.gameManager.screenShot();
            return true;
        }
        return false;
    };
    engine.runtime().add_end_of_frame_hook([&engine, &scene, asked] {
        engine::Prefs& prefs = engine.prefs();
        // A new language asks for a banner in that language (the first one is asked for before
        // the player can choose).
        if (const int chosen = prefs.get_int("RefLangue"); *asked != -1 && chosen != *asked) {
            scene.adsManager.LoadAd();
            *asked = chosen;   // once, even should the SDK not ask
        }
        const MenuManager& menu = scene.menuManager;
        if ((menu.where == 6 || menu.where == 7 || menu.where == 8) && prefs.get_int(kModesOpenedKey) == 0)
            prefs.set_int(kModesOpenedKey, 1);
        // The screenshot control hides itself for good once used.
        const engine::ui::NodeRef& shot = scene.gameManager.buttonScreenshot;
        if (shot && !shot->active && prefs.get_int(kSharedKey) == 0) prefs.set_int(kSharedKey, 1);
    });
    engine.set_ads(engine::ads::make_house_ads(engine, scene.root(), std::move(options)));
}

}   // namespace emblem
