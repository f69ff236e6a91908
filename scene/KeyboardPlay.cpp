/*
 * Lets a keyboard play a puzzle by tapping the same buttons a player would, so the game's own
 * handlers do the placing and the checking. Typed text is cut into characters, and each one looks
 * for a usable pool button. The slots it fills are remembered in typed_slots_, newest last, and
 * take_back empties them in reverse order. Both ways do nothing outside the two puzzle screens.
 */
#include "scene/KeyboardPlay.h"

#include <algorithm>
#include <string>

#include "scene/Scene.h"

namespace emblem {

namespace {

constexpr int kClassicPuzzle = 5, kModesPuzzle = 8;   // MenuManager.where

std::string TextOf(engine::ui::Node& node) {
    const engine::ui::Text* text = node.first_text();
    return text ? text->text : std::string();
}

// A used pool button is the one whose own image is fully transparent.
bool Usable(engine::ui::Node& button) {
    const engine::ui::Image* image = button.image_at(0);
    return button.button && button.button->interactable && image && image->color.a > 0;
}

// Setting bit 0x20 turns an ASCII capital into its small letter, 0x41 to 0x61. The range check
// keeps out signs that differ by the same bit, such as @ and the backquote. Bytes from 0x80 up
// must be equal, so accented letters match only in the same case.
bool SameLetterIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        const bool letters = x < 0x80 && y < 0x80 && ((x | 0x20) >= 'a' && (x | 0x20) <= 'z');
        if (x != y && !(letters && (x | 0x20) == (y | 0x20))) return false;
    }
    return true;
}

// The first byte of a UTF-8 character tells its length: 0xC3 shifted right by 5 is 6, so two
// bytes. A byte that cannot start a character counts as one, so the loop in type always moves on.
std::size_t CharacterLength(unsigned char lead) {
    return lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
}

}   // namespace

bool KeyboardPlay::on_puzzle_screen() const {
    const int where = scene_.menuManager.where;
    return where == kClassicPuzzle || where == kModesPuzzle;
}

int KeyboardPlay::type(std::string_view text) {
    int placed = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        // A character cut off at the end of the text is limited to the bytes that are left.
        const std::size_t length =
            std::min(CharacterLength(static_cast<unsigned char>(text[offset])), text.size() - offset);
        if (type_one(text.substr(offset, length))) ++placed;
        offset += length;
    }
    return placed;
}

bool KeyboardPlay::type_one(std::string_view letter) {
    if (!on_puzzle_screen() || letter == " ") return false;
    GameManager& game = scene_.gameManager;
    // The letter as typed first; else the same letter in the other case (the pool is upper
    // case, a keyboard types lower case).
    engine::ui::Node* chosen = nullptr;
    // The whole pool is searched for an exact match before case is ignored, so an exact letter
    // further along wins over an earlier one in the other case.
    for (bool exact : {true, false}) {
        for (const engine::ui::NodeRef& ref : game.lettresChoix) {
            engine::ui::Node* button = ref.get();
            if (!button || !Usable(*button)) continue;
            const std::string shown = TextOf(*button);
            if (exact ? shown == letter : SameLetterIgnoringCase(shown, letter)) {
                chosen = button;
                break;
            }
        }
        if (chosen) break;
    }
    if (!chosen) return false;

    // The tap does not say which slot it filled, so the texts are copied first; a slot that was
    // empty before and is not afterwards is the one to remember.
    std::vector<std::string> before;
    for (const engine::ui::NodeRef& slot : game.response) before.push_back(slot ? TextOf(*slot) : std::string());
    const int placed_before = scene_.inGameManager.lettreMise;
    if (engine::ui::tap(*chosen) != engine::ui::TapResult::Handled) return false;
    for (std::size_t i = 0; i < game.response.size() && i < before.size(); ++i) {
        engine::ui::Node* slot = game.response[i].get();
        if (slot && before[i].empty() && !TextOf(*slot).empty()) typed_slots_.push_back(slot->ref());
    }
    // No free slot: the tap only ran the answer check. A winning letter clears the slots.
    return scene_.inGameManager.lettreMise > placed_before;
}

bool KeyboardPlay::take_back() {
    if (!on_puzzle_screen()) return false;
    // A slot showing a single blank has no letter to take back, so it counts as unfilled.
    const auto filled = [](engine::ui::Node* slot) {
        if (!slot) return false;
        const std::string text = TextOf(*slot);
        return !text.empty() && text != " ";
    };
    engine::ui::Node* slot = nullptr;
    // A remembered slot may have been emptied since, for example by a tap on it. Such entries are
    // dropped until one still holds a letter.
    while (!typed_slots_.empty() && !slot) {
        engine::ui::Node* last = typed_slots_.back().get();
        typed_slots_.pop_back();
        if (filled(last)) slot = last;
    }
    const std::vector<engine::ui::NodeRef>& response = scene_.gameManager.response;
    // With no typed letter left, the last filled slot of the answer is taken, which also covers
    // letters placed by tapping.
    for (auto it = response.rbegin(); it != response.rend() && !slot; ++it)
        if (filled(it->get())) slot = it->get();
    return slot && engine::ui::tap(*slot) == engine::ui::TapResult::Handled;
}

}   // namespace emblem
