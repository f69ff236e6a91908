#pragma once
// Keyboard play on a computer: typing a letter places the first usable pool button showing
// that letter, as a tap on it would; Backspace takes back the letter typed last, as a tap on
// its answer slot would (when no typed letter is left: the one in the last filled slot).
// Only on a puzzle screen; everything else goes through the same taps a player makes.
#include <string_view>
#include <vector>

#include "engine/ui.h"

namespace emblem {

class Scene;

class KeyboardPlay {
public:
    explicit KeyboardPlay(Scene& scene) : scene_(scene) {}

    /// Types `text` (UTF-8), one character after the other. Returns how many were placed.
    int type(std::string_view text);
    /// Takes back one letter. Returns whether a letter went back to the pool.
    bool take_back();

private:
    bool type_one(std::string_view letter);
    bool on_puzzle_screen() const;

    Scene& scene_;
    std::vector<engine::ui::NodeRef> typed_slots_;   // the slots typing filled, the last at the back
};

}   // namespace emblem
