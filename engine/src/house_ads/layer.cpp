/*
 * Builds the ads' nodes once, then only switches them on and off and swaps their sprites and
 * texts. build() has to run first, as it stores the references that the show and hide methods
 * start from. Those methods find the parts below by name, so a name given in build() or its
 * helpers must change together with its lookup. Taps leave through the LayerActions callbacks;
 * whether an ad may be shown or closed is decided by the caller. A method whose reference is empty
 * does nothing.
 */
#include "house_ads/layer.h"

#include "house_ads/texts.h"

namespace engine::ads::house {

namespace {

using ui::Node;
using ui::Rect;

constexpr float kMargin = 40;
constexpr float kRoundButton = 130;
constexpr float kCardWidth = 940;
constexpr float kCardHeight = 900;

// The rect is relative to the parent. A radius of half the side makes a square box round.
Node& add_box(Node& parent, const char* name, Rect rect, ui::Color color, float radius = 0) {
    Node& node = parent.add_child(name);
    node.rect = rect;
    node.image = ui::Image{};
    node.image->color = color;
    node.image->corner_radius = radius;
    return node;
}

Node& add_label(Node& parent, const char* name, Rect rect, std::string text, ui::Color color, float size,
                ui::Text::Weight weight = ui::Text::Weight::Regular, bool wrap = false) {
    Node& node = parent.add_child(name);
    node.rect = rect;
    node.text = ui::Text{std::move(text), color, size, ui::Text::Align::Center, weight, wrap};
    return node;
}

// Replaces the node's whole button, so a node has one action; a second call would discard the
// first.
void on_tap(Node& node, const std::function<void()>& action) { node.button = ui::Button{true, {action}}; }

// A round button with a bold glyph on it.
Node& add_round_button(Node& parent, const char* name, Rect rect, const char* glyph, ui::Color face, ui::Color ink,
                       const std::function<void()>& action) {
    // Round only when rect is square. The glyph is half the height: 65 for a button of 130.
    Node& button = add_box(parent, name, rect, face, rect.width / 2);
    add_label(button, "Label", {0, 0, rect.width, rect.height}, glyph, ink, rect.height * 0.5f, ui::Text::Weight::Bold);
    on_tap(button, action);
    return button;
}

// "Ad": every ad says what it is.
void add_badge(Node& parent, Rect rect, const HouseAdsLook& look) {
    // Half the height as radius gives a pill: the strip's 70 by 40 badge gets a radius of 20 and
    // text of size 24.
    Node& badge = add_box(parent, "badge", rect, look.accent, rect.height / 2);
    add_label(badge, "Label", {0, 0, rect.width, rect.height}, "Ad", look.text_on_dark, rect.height * 0.6f,
              ui::Text::Weight::Bold);
}

// A full-screen overlay: the backdrop takes a tap as a press on the ad, the picture fills it.
Node& add_full_screen(Node& layer, const char* name, const HouseAdsLook& look, const LayerActions& actions) {
    // Read from the layer, so the layer's rect must be set before any overlay is added.
    const Rect canvas = layer.rect;
    Node& overlay = add_box(layer, name, {0, 0, canvas.width, canvas.height}, look.full_screen);
    overlay.active = false;
    // The back key uses the same action as the close button, and nothing here ties it to that
    // button being visible. The receiver must itself check whether closing is allowed yet.
    overlay.modal = ui::Modal{actions.close_full_screen};
    on_tap(overlay, actions.click_full_screen);
    // Leaves 200 free above and below: on a 1080 by 1920 canvas the picture is 1000 wide and 1520
    // high, clear of the top row of badge and buttons.
    Node& picture =
        add_box(overlay, "picture", {kMargin, 200, canvas.width - 2 * kMargin, canvas.height - 400}, ui::kWhite);
    picture.image->enabled = false;   // until an ad's picture is put in
    // Centred on the same line as the close button: the top is 40 + (130 - 64) / 2 = 73, so the
    // middle is at 105, as is the button's (40 + 65).
    add_badge(overlay, {(canvas.width - 110) / 2, kMargin + (kRoundButton - 64) / 2, 110, 64}, look);
    // add_badge returns nothing, so the badge is reached as the last child; adding another node in
    // between would anchor the wrong one.
    overlay.children().back()->anchor = ui::Anchor::Top;
    Node& close =
        add_round_button(overlay, "close", {canvas.width - kMargin - kRoundButton, kMargin, kRoundButton, kRoundButton},
                         "X", look.card, look.text, actions.close_full_screen);
    close.active = false;
    close.anchor = ui::Anchor::Top;
    return overlay;
}

// An empty sprite name turns the picture off instead of leaving a plain white box.
void set_picture(Node& holder, const std::string& sprite) {
    Node* picture = holder.find_child("picture");
    if (!picture || !picture->image) return;
    picture->image->sprite = sprite;
    picture->image->enabled = !sprite.empty();
}

}   // namespace

// Meant to run once: a second call would add another layer and point the references at it, leaving
// the first in the tree. Sizes are taken from the parent's rect at this moment, so that must
// already be set.
void Layer::build(Node& parent, const HouseAdsLook& look, const LayerActions& actions) {
    Node& layer = parent.add_child("AdsLayer");
    layer.rect = {0, 0, parent.rect.width, parent.rect.height};
    root = layer.ref();
    const Rect canvas = layer.rect;

    Node& strip =
        add_box(layer, "banner", {0, canvas.height - kBannerStripHeight, canvas.width, kBannerStripHeight}, look.strip);
    strip.active = false;
    // On the bottom edge of a canvas taller than the reference too.
    strip.anchor = ui::Anchor::Bottom;
    on_tap(strip, actions.click_banner);
    Node& picture = add_box(strip, "picture", {0, 0, canvas.width, kBannerStripHeight}, ui::kWhite);
    picture.image->enabled = false;
    add_badge(strip, {12, 12, 70, 40}, look);
    banner = strip.ref();

    interstitial = add_full_screen(layer, "interstitial", look, actions).ref();
    // The same overlay as the interstitial, plus a countdown at the top left, opposite the close
    // button. Its label stays empty until set_countdown().
    Node& reward = add_full_screen(layer, "rewarded", look, actions);
    Node& countdown =
        add_box(reward, "countdown", {kMargin, kMargin, kRoundButton, kRoundButton}, look.accent, kRoundButton / 2);
    countdown.anchor = ui::Anchor::Top;
    add_label(countdown, "Label", {0, 0, kRoundButton, kRoundButton}, "", look.text_on_dark, 64,
              ui::Text::Weight::Bold);
    rewarded = reward.ref();

    Node& form = add_box(layer, "consent", {0, 0, canvas.width, canvas.height}, look.backdrop);
    form.active = false;
    form.modal = ui::Modal{};   // the form wants an answer: the back key does nothing
    // Centres the card: on a 1080 by 1920 canvas, left is 70 and top is 510.
    const float left = (canvas.width - kCardWidth) / 2, top = (canvas.height - kCardHeight) / 2;
    Node& card = add_box(form, "card", {left, top, kCardWidth, kCardHeight}, look.card, 48);
    add_label(card, "title", {60, 50, kCardWidth - 120, 120}, "", look.text, 68, ui::Text::Weight::Bold, true);
    add_label(card, "body", {60, 180, kCardWidth - 120, 440}, "", look.text, 44, ui::Text::Weight::Regular, true);
    // Two buttons with margins and a gap of 60: (940 - 120 - 60) / 2 = 380 each. They end 60 above
    // the card's bottom edge, and start 60 below the body text.
    const float button_width = (kCardWidth - 120 - 60) / 2, button_top = top + kCardHeight - 60 - 160;
    // The answers are children of the form, not of the card, hence the added left and top;
    // show_consent() looks for them there too.
    Node& decline_button = add_box(form, "decline", {left + 60, button_top, button_width, 160}, look.neutral, 40);
    add_label(decline_button, "Label", {0, 0, button_width, 160}, "", look.text, 56, ui::Text::Weight::Bold);
    on_tap(decline_button, actions.decline);
    Node& accept_button =
        add_box(form, "accept", {left + 60 + button_width + 60, button_top, button_width, 160}, look.accent, 40);
    add_label(accept_button, "Label", {0, 0, button_width, 160}, "", look.text_on_dark, 56, ui::Text::Weight::Bold);
    on_tap(accept_button, actions.accept);
    consent = form.ref();
}

void Layer::show_banner(const std::string& sprite) {
    if (!banner) return;
    set_picture(*banner, sprite);
    banner->active = true;
}

void Layer::hide_banner() {
    if (banner) banner->active = false;
}

// The close button is set on every show, since the overlay is reused and would otherwise keep the
// state the last ad left it in.
void Layer::show_full_screen(const ui::NodeRef& overlay, const std::string& sprite, bool close_shown) {
    if (!overlay) return;
    set_picture(*overlay, sprite);
    if (Node* close = overlay->find_child("close")) close->active = close_shown;
    overlay->active = true;
}

void Layer::show_close(const ui::NodeRef& overlay) {
    if (!overlay) return;
    if (Node* close = overlay->find_child("close")) close->active = true;
}

void Layer::set_countdown(const std::string& text) {
    if (!rewarded) return;
    // The text sits on the box's "Label" child, which first_text() reaches.
    if (Node* countdown = rewarded->find_child("countdown"); countdown && countdown->first_text()) {
        countdown->first_text()->text = text;
    }
}

// Hides both, so the caller needn't know which one was up. The old sprite stays until the next
// show replaces it.
void Layer::hide_full_screen() {
    for (const ui::NodeRef* overlay : {&interstitial, &rewarded}) {
        if (*overlay) (*overlay)->active = false;
    }
}

void Layer::show_consent(const ConsentTexts& texts) {
    if (!consent) return;
    if (Node* card = consent->find_child("card")) {
        // The text is used unchecked here: title and body must stay nodes made by add_label(),
        // which always sets it.
        if (Node* node = card->find_child("title")) node->text->text = texts.title;
        if (Node* node = card->find_child("body")) node->text->text = texts.body;
    }
    // The answers are written in the player's language too.
    for (const auto& [name, label] : {std::pair{"accept", texts.accept}, std::pair{"decline", texts.decline}}) {
        Node* button = consent->find_child(name);
        if (ui::Text* text = button ? button->first_text() : nullptr) text->text = label;
    }
    // Switched on last, once all the texts are in place.
    consent->active = true;
}

void Layer::hide_consent() {
    if (consent) consent->active = false;
}

}   // namespace engine::ads::house
