#pragma once
// What a player does on the real scene, for the scene tests of the game, the selection screens
// and the menus: open a level and a logo, tap pool letters and slots, read the slots back.
#include <string>
#include <vector>

#include "tests/support/Fixture.h"

namespace emblem::testing {

enum class Mode { Classic, Modes };

class PlayTest : public SceneTest {
protected:
    using NodeRef = engine::ui::NodeRef;
    using Node = engine::ui::Node;

    void SetUp() override { Start(); }

    static bool IsModes(Mode mode) { return mode == Mode::Modes; }
    const NodeRef& Pool(Mode mode) { return IsModes(mode) ? game().State(true).pool : game().State(false).pool; }
    const NodeRef& Grid(Mode mode) { return IsModes(mode) ? game().State(true).grid : game().State(false).grid; }
    std::vector<NodeRef> Rows(Mode mode) {
        GameManager& g = game();
        if (IsModes(mode)) return {g.State(true).rows[0], g.State(true).rows[1], g.State(true).rows[2]};
        return {g.State(false).rows[0], g.State(false).rows[1], g.State(false).rows[2]};
    }

    static int Children(const NodeRef& node) { return node ? static_cast<int>(node->children().size()) : -1; }

    /// The level list the grid of `levelIndex` is built from.
    const std::vector<Logos>& List(Mode mode, int levelIndex) {
        const auto* list =
            IsModes(mode) ? game().State(true).ListAt(levelIndex) : game().State(false).ListOf(levelIndex + 1);
        return *list;
    }

    /// Opens the grid of a level with the level screen's operation, then taps logo `num`.
    void Open(Mode mode, int levelIndex, int num) {
        if (IsModes(mode)) game().EnterChoixLogoModes(levelIndex);
        else game().EnterChoixLogoClass(levelIndex);
        ASSERT_EQ(TapChild(Grid(mode), std::to_string(num)), engine::ui::TapResult::Handled);
    }

    engine::ui::TapResult TapPool(Mode mode, int position) { return TapChild(Pool(mode), std::to_string(position)); }
    engine::ui::TapResult TapSlot(int position) {
        const NodeRef slot = game().response[static_cast<std::size_t>(position)];
        return Tap(slot);
    }

    /// Spells `word` by tapping, for each letter, the first usable pool button showing it.
    void Spell(Mode mode, const std::string& word) {
        for (char letter : word) {
            if (letter == ' ') continue;
            Node* chosen = nullptr;
            for (const auto& child : Pool(mode)->children()) {
                if (child->button && child->button->interactable && TextOf(child->ref()) == std::string(1, letter)) {
                    chosen = child.get();
                    break;
                }
            }
            ASSERT_NE(chosen, nullptr) << "no usable pool button shows " << letter;
            Tap(chosen->ref());
        }
    }

    /// Opens a logo and spells its name: the road of one find, up to the win.
    void Find(Mode mode, int levelIndex, int num) {
        Open(mode, levelIndex, num);
        Spell(mode, List(mode, levelIndex)[static_cast<std::size_t>(num)].name);
    }

    /// The slot texts of the open puzzle, joined by '|' ("A||M" for A, a free slot, M).
    std::string Slots() {
        std::string joined;
        const std::size_t length = game().responseToFind ? game().responseToFind->size() : 0;
        for (std::size_t p = 0; p < length; ++p) {
            if (p > 0) joined += '|';
            joined += TextOf(game().response[p]);
        }
        return joined;
    }

    bool Usable(Mode mode, int position) {
        Node* button = Pool(mode)->find_child(std::to_string(position));
        return button && button->button && button->button->interactable;
    }

    void Unlock(Mode mode, int levelNumber) {
        prefs().set_int((IsModes(mode) ? "isUnlockModesNiv" : "isUnlockNiv") + std::to_string(levelNumber), 1);
    }

    std::vector<std::string> Sounds() { return scene().parametreManager.audioSourceSons->take_started(); }

    /// Log lines at `level` whose text is `text`.
    static int CountLines(const std::vector<engine::LogLine>& lines, engine::LogLevel level, const std::string& text) {
        int count = 0;
        for (const auto& line : lines) count += line.level == level && line.text == text;
        return count;
    }
};

}   // namespace emblem::testing
