#pragma once
// The house-ads SDK's layer of the UI tree (internal): the banner strip, the two full-screen
// overlays and the consent form, built once and shown or hidden as the SDK's state changes.
#include <functional>
#include <string>

#include "engine/house_ads.h"
#include "engine/ui.h"
#include "house_ads/texts.h"

namespace engine::ads::house {

/// What the player's taps on the layer do; set by the SDK before the layer is built.
struct LayerActions {
    std::function<void()> click_banner;
    std::function<void()> click_full_screen;
    std::function<void()> close_full_screen;   // close button and back key
    std::function<void()> accept;
    std::function<void()> decline;
};

struct Layer {
    ui::NodeRef root;
    ui::NodeRef banner;
    ui::NodeRef interstitial;
    ui::NodeRef rewarded;
    ui::NodeRef consent;

    /// Builds the layer as the last child of `parent`, everything hidden.
    void build(ui::Node& parent, const HouseAdsLook& look, const LayerActions& actions);

    void show_banner(const std::string& sprite);
    void hide_banner();
    /// Shows `overlay` (interstitial or rewarded) with the ad's picture; its close button as asked.
    void show_full_screen(const ui::NodeRef& overlay, const std::string& sprite, bool close_shown);
    void show_close(const ui::NodeRef& overlay);
    void set_countdown(const std::string& text);
    void hide_full_screen();
    /// Shows the form written in one language: title, body and both answers.
    void show_consent(const ConsentTexts& texts);
    void hide_consent();
};

}   // namespace engine::ads::house
