#pragma once
// The game's state of one category: its levels as the catalogue gives them, the progress the
// level screen last read, and the widgets that show them. A level is a row of these columns and
// a category is one value of this type, so a level or a category more is data, not code.
//
// The registry names every column as the scene and the console know it ("BlocsNiv",
// "logosNiv3", "ArchiveManager.logosModesNiv4"): `CategoryNames` holds them, per category.
#include <array>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <vector>

#include "engine/ui.h"
#include "game/Keys.h"
#include "game/Logos.h"

namespace emblem {

/// One level as the catalogue gives it.
struct LevelSource {
    std::int32_t threshold = 0;   // the category total at which the level opens
    engine::ui::Color colour;     // the block colour once open
    std::vector<Logos> logos;     // in logo-index order
};

/// The registry names of one category's fields.
struct CategoryNames {
    std::string_view logoList;         // + level number: "logosNiv3", "logosModesNiv1"
    std::int32_t listsOnGameManager;   // the lists of the levels after these are ArchiveManager's
    std::string_view blocks, decorations, locks, playButtons, colours, found, progressTexts, progressSliders,
        thresholds, total, overallText, grid, gridCount, gridLevel, picture, answerText, left, right;
    std::array<std::string_view, 3> rows;
    std::string_view pool, adButton;
};

inline constexpr CategoryNames kClassicNames{"logosNiv",
                                             INT32_MAX,
                                             "BlocsNiv",
                                             "ImageUnlock",
                                             "ImageBlock",
                                             "ButtonPlay",
                                             "ColorFondNiv",
                                             "LogosCountDeblockOnNiv",
                                             "textLogoToFindClass",
                                             "sliderLogoToFindClass",
                                             "LogosCountToDeblock",
                                             "LogosFindCountTotal",
                                             "textNBLogosDebloqueAllClass",
                                             "ContentChoixLogoClass",
                                             "textNBLogosDeblockChoix",
                                             "TextNiveauClass",
                                             "imageShowLogo",
                                             "textReponse",
                                             "buttonLeft",
                                             "buttonRight",
                                             {"gridTrousL1", "gridTrousL2", "gridTrousL3"},
                                             "choixLettres",
                                             "buttonADSClass"};

inline constexpr CategoryNames kModesNames{"logosModesNiv",
                                           2,
                                           "BlocsNivModes",
                                           "ImageUnlockModes",
                                           "ImageBlockModes",
                                           "ButtonPlayModes",
                                           "ColorFondNivModes",
                                           "LogosCountDeblockOnNivModes",
                                           "textLogoToFindModes",
                                           "sliderLogoToFindModes",
                                           "LogosCountModesToDeblock",
                                           "LogosFindCountTotalModes",
                                           "textNBLogosDebloqueAllModes",
                                           "ContentChoixLogoModes",
                                           "textNBLogosModesDeblockChoix",
                                           "TextNiveauModes",
                                           "imageShowLogoModes",
                                           "textReponseModes",
                                           "buttonLeftModes",
                                           "buttonRightModes",
                                           {"gridTrousL1Modes", "gridTrousL2Modes", "gridTrousL3Modes"},
                                           "choixLettresModes",
                                           "buttonADSModes"};

struct CategoryState {
    using NodeRef = engine::ui::NodeRef;

    const Category* category = &kClassic;   // its keys and level numbering
    const CategoryNames* names = &kClassicNames;

    // One entry per level, level 1 first.
    std::vector<std::vector<Logos>> logos;
    std::vector<std::int32_t> thresholds;
    std::vector<engine::ui::Color> colours;
    std::vector<std::int32_t> found;   // per level, as the last level-screen refresh read it
    // The level screen's widgets of each level.
    std::vector<NodeRef> blocks, decorations, locks, playButtons, progressTexts, progressSliders;

    std::int32_t total = 0;   // the category total, as the game last read or wrote it
    NodeRef overallText;      // "N / total" of the level screen
    // The logo grid.
    NodeRef grid, gridCount, gridLevel;
    // The puzzle screen.
    NodeRef picture, answerText, left, right;
    std::array<NodeRef, 3> rows;
    NodeRef pool, adButton;

    std::int32_t Levels() const { return static_cast<std::int32_t>(logos.size()); }
    /// Every logo of the category: what the overall progress counts against.
    std::int64_t LogoTotal() const {
        return std::accumulate(logos.begin(), logos.end(), std::int64_t{0},
                               [](std::int64_t sum, const std::vector<Logos>& level) {
                                   return sum + static_cast<std::int64_t>(level.size());
                               });
    }
    /// The list of a level index (from 0), or nullptr.
    const std::vector<Logos>* ListAt(std::int64_t levelIndex) const {
        return levelIndex >= 0 && levelIndex < Levels() ? &logos[static_cast<std::size_t>(levelIndex)] : nullptr;
    }
    /// The list of a level named as `nivActu` names it, or nullptr.
    const std::vector<Logos>* ListOf(std::int64_t nivActu) const {
        return ListAt(category->LevelNumberOf(nivActu) - 1);
    }
    /// The level index of a list of this category (recognised by identity), or -1.
    std::int32_t IndexOf(const std::vector<Logos>& list) const {
        for (std::int32_t i = 0; i < Levels(); ++i) {
            if (&logos[static_cast<std::size_t>(i)] == &list) return i;
        }
        return -1;
    }

    /// Takes the catalogue's levels; the widgets are the scene's to fill.
    void Fill(const std::vector<LevelSource>& levels) {
        logos.clear();
        thresholds.clear();
        colours.clear();
        for (const LevelSource& level : levels) {
            logos.push_back(level.logos);
            thresholds.push_back(level.threshold);
            colours.push_back(level.colour);
        }
        found.assign(levels.size(), 0);
    }
};

}   // namespace emblem
