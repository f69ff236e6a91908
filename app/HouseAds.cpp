#include "app/App.h"
#include "engine/house_ads.h"
#include "scene/Look.h"

namespace emblem {

void InstallHouseAds(engine::Engine& engine, Scene& scene) {
    engine::ads::HouseAdsOptions options;
    // The consent form is written in the language the player chose for the game.
    options.language = [&engine] { return engine.prefs().get_int("RefLangue"); };
    options.look.backdrop = look::kBackdrop;
    options.look.full_screen = look::kText;
    options.look.card = look::kCard;
    options.look.strip = look::kText;
    options.look.accent = look::kAccent;
    options.look.neutral = look::kNeutral;
    options.look.text = look::kText;
    options.look.text_on_dark = look::kTextOnAccent;
    engine.set_ads(engine::ads::make_house_ads(engine, scene.root(), std::move(options)));
}

}   // namespace emblem
