#pragma once
// The catalogue, the puzzle set-up and stepping (game/GameManager.cpp) and the level screens
// and logo grids (selection/GameManager_selection.cpp) of both categories.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/ui.h"
#include "game/Keys.h"
#include "game/Logos.h"

namespace emblem {

class MenuManager;
class ArchiveManager;
class XmlReader;
class InGameManager;

/// One category's share of GameManager's screens and lists, so that code where the two
/// categories behave alike has one body: `game.Screens(modes).pool` is `choixLettresModes`
/// or `choixLettres`.
struct CategoryScreens {
    using NodeRef = engine::ui::NodeRef;
    const Category& category;
    // Level screen (per level: block, decoration, lock picture, play button, colour, texts).
    std::vector<NodeRef>& blocks;
    std::vector<NodeRef>& decorations;
    std::vector<NodeRef>& locks;
    std::vector<NodeRef>& playButtons;
    std::vector<engine::ui::Color>& colours;
    std::vector<std::int32_t>& levelCounters;
    std::vector<NodeRef>& progressTexts;
    std::vector<NodeRef>& progressSliders;
    std::vector<std::int32_t>& thresholds;
    std::int32_t& total;
    NodeRef& overallText;
    // Logo grid.
    NodeRef& grid;
    NodeRef& gridCount;
    NodeRef& gridLevel;
    // Puzzle screen.
    NodeRef& picture;
    NodeRef& answerText;
    NodeRef& left;
    NodeRef& right;
    NodeRef& row1;
    NodeRef& row2;
    NodeRef& row3;
    NodeRef& pool;
    NodeRef& adButton;
};

class GameManager : public engine::SceneObject {
public:
    using NodeRef = engine::ui::NodeRef;
    using Color = engine::ui::Color;

    MenuManager* menuManager = nullptr;
    ArchiveManager* archiveManager = nullptr;
    XmlReader* xmlReader = nullptr;
    NodeRef ContentChoixLogoModes;
    NodeRef ContentChoixLogoClass;
    NodeRef prefabLogoButton;
    std::vector<NodeRef> BlocsNiv;
    std::vector<NodeRef> BlocsNivModes;
    std::vector<NodeRef> ImageUnlock;
    std::vector<NodeRef> ImageUnlockModes;
    std::vector<NodeRef> ImageBlock;
    std::vector<NodeRef> ImageBlockModes;
    std::vector<NodeRef> ButtonPlay;
    std::vector<NodeRef> ButtonPlayModes;
    std::vector<Color> ColorFondNiv;
    std::vector<Color> ColorFondNivModes;
    std::vector<std::int32_t> LogosCountDeblockOnNiv;
    std::vector<std::int32_t> LogosCountDeblockOnNivModes;
    std::vector<NodeRef> textLogoToFindClass;
    std::vector<NodeRef> textLogoToFindModes;
    std::vector<NodeRef> sliderLogoToFindClass;
    std::vector<NodeRef> sliderLogoToFindModes;
    std::vector<std::int32_t> LogosCountToDeblock;
    std::vector<std::int32_t> LogosCountModesToDeblock;
    std::int32_t LogosFindCountTotal = 0;
    std::int32_t LogosFindCountTotalModes = 0;
    std::vector<Logos> logosModesNiv1;
    std::vector<Logos> logosModesNiv2;
    std::vector<Logos> logosNiv1;
    std::vector<Logos> logosNiv2;
    std::vector<Logos> logosNiv3;
    std::vector<Logos> logosNiv4;
    std::vector<Logos> logosNiv5;
    std::vector<Logos> logosNiv6;
    std::vector<Logos> logosNiv7;
    std::vector<Logos> logosNiv8;
    std::vector<Logos> logosNiv9;
    std::vector<Logos> logosNiv10;
    bool isOnModes = false;
    InGameManager* inGameManager = nullptr;
    NodeRef prefabLettreReponse;
    NodeRef prefabLettreChoix;
    NodeRef gridTrousL1;
    NodeRef gridTrousL2;
    NodeRef gridTrousL3;
    NodeRef choixLettres;
    std::optional<std::string> responseToFind;
    std::vector<NodeRef> response;
    std::vector<NodeRef> lettresChoix = std::vector<NodeRef>(21);
    NodeRef imageShowLogoModes;
    NodeRef imageShowLogo;
    std::int32_t nivActu = 0;
    std::int32_t numActu = 0;
    NodeRef textReponse;
    NodeRef buttonRight;
    NodeRef buttonLeft;
    NodeRef textNBLogosDeblockChoix;
    NodeRef textNBLogosModesDeblockChoix;
    NodeRef textNBLogosDebloqueAllClass;
    NodeRef textNBLogosDebloqueAllModes;
    NodeRef TextNiveauClass;
    NodeRef TextNiveauModes;
    std::int32_t logoCount = 0;
    NodeRef textReponseModes;
    NodeRef buttonRightModes;
    NodeRef buttonLeftModes;
    NodeRef gridTrousL1Modes;
    NodeRef gridTrousL2Modes;
    NodeRef gridTrousL3Modes;
    NodeRef choixLettresModes;
    NodeRef buttonADSClass;
    NodeRef buttonADSModes;
    NodeRef buttonScreenshot;

    // Lifecycle.
    void on_create() override;        // target frame rate 90
    void on_first_frame() override;   // category totals, then both level screens refreshed

    // Puzzle set-up and stepping.
    void GenerateGame(std::int32_t num, const std::vector<Logos>& logos, bool showAnim, bool isModes);
    void DeleteLettreChoix();
    void Right();
    void Left();
    void RightModes();
    void LeftModes();
    void screenShot();
    void Screen();

    // Level screens.
    void RefreshUIChoixNivClass();
    void RefreshUIChoixNivModes();
    void RefreshLogoDeblockClass();
    void RefreshLogoDeblockModes();

    // Logo grids.
    void EnterChoixLogoClass(std::int32_t value);
    void EnterChoixLogoModes(std::int32_t value);
    void QuitGameRefreshLogo(std::int32_t value);
    void QuitGameRefreshLogoModes(std::int32_t value);
    void RefreshTextChoixLogoClass(std::int32_t niv);
    void RefreshTextChoixLogoModes(std::int32_t niv);

    /// The catalogue list of a classic level number (1 to 10), or nullptr.
    const std::vector<Logos>* ClassicList(std::int32_t levelNumber) const;
    /// The catalogue list of a special-mode level index (0 to 4), or nullptr.
    const std::vector<Logos>* ModesList(std::int32_t levelIndex) const;
    /// The catalogue list of a level of `category`, named as `nivActu` names it, or nullptr.
    const std::vector<Logos>* ListOf(const Category& category, std::int64_t nivActu) const;
    /// The screens and lists of one category.
    CategoryScreens Screens(bool modes);

    void describe(engine::ClassInfo& info);
};

}   // namespace emblem
