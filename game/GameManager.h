#pragma once
// The categories' state, the puzzle set-up and stepping (game/GameManager.cpp) and the level
// screens and logo grids (selection/GameManager_selection.cpp) of every category.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/ui.h"
#include "game/CategoryState.h"
#include "game/Events.h"
#include "game/Keys.h"
#include "game/Logos.h"

namespace emblem {

class InGameManager;

class GameManager : public engine::SceneObject {
public:
    using NodeRef = engine::ui::NodeRef;
    using Color = engine::ui::Color;

    /// The categories, classic first then the special mode; the registry's per-category
    /// fields (BlocsNiv, logosNiv3, textReponseModes ...) are views onto them.
    std::vector<CategoryState> categories = DefaultCategories();
    /// What the rules announce; scene/ connects it.
    GameEvents events;

    NodeRef prefabLogoButton;
    bool isOnModes = false;
    InGameManager* inGameManager = nullptr;
    NodeRef prefabLettreReponse;
    NodeRef prefabLettreChoix;
    std::optional<std::string> responseToFind;
    std::vector<NodeRef> response;
    std::vector<NodeRef> lettresChoix = std::vector<NodeRef>(21);
    std::int32_t nivActu = 0;
    std::int32_t numActu = 0;
    std::int32_t logoCount = 0;
    NodeRef buttonScreenshot;
    /// The category of the puzzle or grid last opened (an index into `categories`).
    std::size_t categoryActu = 0;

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

    /// The state of the classic category or of the special mode.
    CategoryState& State(bool modes) { return categories[modes ? 1 : 0]; }
    const CategoryState& State(bool modes) const { return categories[modes ? 1 : 0]; }
    /// The state of a category (the first one when it is not this game's).
    CategoryState& StateOf(const Category& category);
    /// The state of the puzzle on screen: the category last opened, unless `isOnModes` (which
    /// the console may set) names the other one of the two.
    CategoryState& Current();

    // The same steps for any category, by its index in `categories`.
    void OpenGrid(std::size_t category, std::int32_t levelIndex);
    void RebuildGrid(std::size_t category, std::int32_t nivActu);
    void GeneratePuzzle(std::size_t category, std::int32_t num, const std::vector<Logos>& logos, bool showAnim);
    void RefreshLevelScreen(std::size_t category);
    void RefreshOverall(std::size_t category);
    void RefreshGridHeader(std::size_t category, std::int32_t levelIndex);

    static std::vector<CategoryState> DefaultCategories();

    void describe(engine::ClassInfo& info);
};

}   // namespace emblem
