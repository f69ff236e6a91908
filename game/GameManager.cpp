// GameManager: the catalogue lists, the lifecycle, the puzzle set-up, stepping between logos
// and the screenshot. The level screens and logo grids are in selection/.
#include "game/GameManager.h"

#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/ArchiveManager.h"
#include "game/InGameManager.h"
#include "game/UiAccess.h"
#include "menus/MenuManager.h"

namespace emblem {

using namespace uiaccess;

namespace {

// The list handed to the set-up when the level of the open puzzle names no catalogue list.
const std::vector<Logos> kNoLogos;

constexpr int kSlotsPerRow = 8;

int PoolSize(std::size_t nameLength) {
    if (nameLength <= 4) return 7;
    if (nameLength <= 10) return 14;
    return 21;
}

// The letter pool: the stored tokens in their stored order, none added, drawn or shuffled.
void BuildPool(GameManager& game, const Logos& logo, bool isModes) {
    const std::vector<std::string> tokens = SplitAtBlanks(logo.lettersLogo);
    int poolSize = PoolSize(CharacterCount(logo.name));
    if (static_cast<int>(tokens.size()) < poolSize) {
        game.engine().log().warning("GenerateGame: \"" + logo.name + "\" has " + std::to_string(tokens.size()) +
                                    " pool letters for " + std::to_string(poolSize) + " buttons");
        poolSize = static_cast<int>(tokens.size());
    }
    const NodeRef& pool = game.Screens(isModes).pool;
    if (!pool || !game.prefabLettreChoix) return;
    for (int i = 0; i < poolSize && i < static_cast<int>(game.lettresChoix.size()); ++i) {
        engine::ui::Node& button = engine::ui::instantiate(*game.prefabLettreChoix, *pool);
        SetText(button.ref(), tokens[static_cast<std::size_t>(i)]);
        button.name = std::to_string(i);
        game.lettresChoix[static_cast<std::size_t>(i)] = button.ref();
        if (!button.button) continue;
        button.button->on_click.push_back([&game, self = button.ref()] {
            if (self && game.inGameManager) game.inGameManager->OnSelectedLLettre(self->name);
        });
    }
}

// The answer slots, eight to a row whatever the words; then the blank slots between words.
void BuildSlots(GameManager& game, const Logos& logo, bool isModes) {
    const CategoryScreens screens = game.Screens(isModes);
    const NodeRef* rows[] = {&screens.row1, &screens.row2, &screens.row3};
    std::vector<NodeRef>& response = game.response;
    std::size_t slots = CharacterCount(logo.name);
    if (slots > response.size()) {
        game.engine().log().warning("GenerateGame: \"" + logo.name + "\" needs " + std::to_string(slots) +
                                    " answer slots, the screen has " + std::to_string(response.size()));
        slots = response.size();
    }
    for (std::size_t p = 0; p < slots && game.prefabLettreReponse; ++p) {
        const NodeRef& row = *rows[p < kSlotsPerRow ? 0 : p < 2 * kSlotsPerRow ? 1 : 2];
        if (!row) continue;
        engine::ui::Node& slot = engine::ui::instantiate(*game.prefabLettreReponse, *row);
        slot.name = std::to_string(p);
        response[p] = slot.ref();
        if (!slot.button) continue;
        slot.button->on_click.push_back([&game, self = slot.ref()] {
            if (self && game.inGameManager) game.inGameManager->RemoveLetters(self->name);
        });
    }

    // A name of seven words or more keeps its blanks as ordinary free slots.
    const std::vector<std::string> words = SplitAtBlanks(logo.name);
    if (words.size() < 2 || words.size() > 6) return;
    std::size_t position = 0;
    for (std::size_t k = 1; k < words.size(); ++k) {
        position += CharacterCount(words[k - 1]);
        const std::size_t blank = position + (k - 1);
        if (blank >= slots || !response[blank]) continue;
        if (auto* image = response[blank]->image_at(0)) image->color = engine::ui::kClear;
        SetText(response[blank], " ");
    }
}

}   // namespace

const std::vector<Logos>* GameManager::ClassicList(std::int32_t levelNumber) const {
    const std::vector<Logos>* lists[] = {&logosNiv1, &logosNiv2, &logosNiv3, &logosNiv4, &logosNiv5,
                                         &logosNiv6, &logosNiv7, &logosNiv8, &logosNiv9, &logosNiv10};
    return levelNumber >= 1 && levelNumber <= 10 ? lists[levelNumber - 1] : nullptr;
}

const std::vector<Logos>* GameManager::ModesList(std::int32_t levelIndex) const {
    if (levelIndex == 0) return &logosModesNiv1;
    if (levelIndex == 1) return &logosModesNiv2;
    if (!archiveManager) return nullptr;
    if (levelIndex == 2) return &archiveManager->logosModesNiv3;
    if (levelIndex == 3) return &archiveManager->logosModesNiv4;
    if (levelIndex == 4) return &archiveManager->logosModesNiv5;
    return nullptr;
}

const std::vector<Logos>* GameManager::ListOf(const Category& category, std::int64_t nivActu) const {
    if (nivActu < 0 || nivActu > 10) return nullptr;
    const auto level = static_cast<std::int32_t>(nivActu);
    return category.modes ? ModesList(level) : ClassicList(level);
}

CategoryScreens GameManager::Screens(bool modes) {
    if (modes) {
        return {kModes,
                BlocsNivModes,
                ImageUnlockModes,
                ImageBlockModes,
                ButtonPlayModes,
                ColorFondNivModes,
                LogosCountDeblockOnNivModes,
                textLogoToFindModes,
                sliderLogoToFindModes,
                LogosCountModesToDeblock,
                LogosFindCountTotalModes,
                textNBLogosDebloqueAllModes,
                ContentChoixLogoModes,
                textNBLogosModesDeblockChoix,
                TextNiveauModes,
                imageShowLogoModes,
                textReponseModes,
                buttonLeftModes,
                buttonRightModes,
                gridTrousL1Modes,
                gridTrousL2Modes,
                gridTrousL3Modes,
                choixLettresModes,
                buttonADSModes};
    }
    return {kClassic,
            BlocsNiv,
            ImageUnlock,
            ImageBlock,
            ButtonPlay,
            ColorFondNiv,
            LogosCountDeblockOnNiv,
            textLogoToFindClass,
            sliderLogoToFindClass,
            LogosCountToDeblock,
            LogosFindCountTotal,
            textNBLogosDebloqueAllClass,
            ContentChoixLogoClass,
            textNBLogosDeblockChoix,
            TextNiveauClass,
            imageShowLogo,
            textReponse,
            buttonLeft,
            buttonRight,
            gridTrousL1,
            gridTrousL2,
            gridTrousL3,
            choixLettres,
            buttonADSClass};
}

void GameManager::on_create() { engine().device().set_target_frame_rate(90); }

void GameManager::on_first_frame() {
    LogosFindCountTotal = engine().prefs().get_int(keys::CategoryTotal(kClassic));
    LogosFindCountTotalModes = engine().prefs().get_int(keys::CategoryTotal(kModes));
    RefreshUIChoixNivClass();
    RefreshUIChoixNivModes();
}

void GameManager::GenerateGame(std::int32_t num, const std::vector<Logos>& logos, bool showAnim, bool isModes) {
    const Logos* logo = EntryOf(logos, num);
    if (!logo) {
        engine().log().warning("GenerateGame: no logo " + std::to_string(num) + " in a list of " +
                               std::to_string(logos.size()));
        return;
    }
    const Category& category = CategoryOf(isModes);
    const CategoryScreens screens = Screens(isModes);

    isOnModes = isModes;
    if (inGameManager) SetActive(inGameManager->Panel(isModes).win, false);
    SetText(screens.answerText, "");

    responseToFind = logo->name;

    // The level is recognised by the identity of the list, never by its contents.
    nivActu = 1;
    for (std::int32_t index = 0; index < category.levels; ++index) {
        if (ListOf(category, category.NivActuOf(index)) == &logos) {
            nivActu = category.NivActuOf(index);
            break;
        }
    }
    numActu = num;

    if (showAnim) {
        SetActive(screens.left, true);
        SetActive(screens.right, true);
        if (num == static_cast<std::int32_t>(logos.size()) - 1) SetActive(screens.right, false);
        else if (num == 0) SetActive(screens.left, false);
    }

    DeleteLettreChoix();

    const std::string flagKey = keys::FoundFlag(category, category.LevelNumberOf(nivActu), num);
    if (engine().prefs().get_int(flagKey) == 1) {
        SetSprite(screens.picture, logo->spriteUnlock);
        SetText(screens.answerText, logo->name);
        if (inGameManager) {
            SetActive(inGameManager->Panel(isModes).win, true);
            // Only the classic screen shows its loading indicator here.
            if (!isModes) SetActive(inGameManager->Panel(isModes).loading, true);
        }
        SetActive(screens.adButton, false);
        if (inGameManager) inGameManager->GetInfoLogo(numActu, nivActu, isModes);
        if (showAnim && menuManager) isModes ? menuManager->EnterGameModes() : menuManager->EnterGameClass();
        return;
    }

    SetSprite(screens.picture, logo->spriteLock);
    SetActive(screens.adButton, true);

    BuildPool(*this, *logo, isModes);
    BuildSlots(*this, *logo, isModes);

    if (showAnim && menuManager) isOnModes ? menuManager->EnterGameModes() : menuManager->EnterGameClass();
}

void GameManager::DeleteLettreChoix() {
    for (const NodeRef* container : {&choixLettresModes, &gridTrousL1Modes, &gridTrousL2Modes, &gridTrousL3Modes,
                                     &choixLettres, &gridTrousL1, &gridTrousL2, &gridTrousL3}) {
        if (*container) engine::ui::destroy_children(**container);
    }
}

// Stepping: the arrows only ever change on the side being moved away from or towards. The
// neighbour starts from an empty answer; the letters typed in the old puzzle are lost.
namespace {

void ForgetPuzzleOnScreen(GameManager& game, bool modes) {
    if (InGameManager* inGame = game.inGameManager) {
        inGame->reponseEntre = "";
        inGame->lettreMise = 0;
        SetActive(inGame->Panel(modes).win, false);
    }
    game.responseToFind.reset();
    SetText(game.Screens(modes).answerText, "");
}

// One step to the next (+1) or the previous (-1) logo of the level on screen.
void Step(GameManager& game, bool modes, int direction) {
    const CategoryScreens screens = game.Screens(modes);
    const std::vector<Logos>* known = game.ListOf(screens.category, game.nivActu);
    const std::vector<Logos>& list = known ? *known : kNoLogos;
    const std::int64_t n = game.numActu, count = static_cast<std::int64_t>(list.size());
    if (direction > 0) {
        if (n < count - 2) SetActive(screens.left, true);
        else if (n >= count - 1) return;
        else SetActive(screens.right, false);
    } else {
        if (n >= 2) SetActive(screens.right, true);
        else if (n == 1) SetActive(screens.left, false);
        else return;
    }
    ForgetPuzzleOnScreen(game, modes);
    game.GenerateGame(static_cast<std::int32_t>(n + direction), list, false, modes);
}

}   // namespace

void GameManager::Right() { Step(*this, false, +1); }
void GameManager::Left() { Step(*this, false, -1); }
void GameManager::RightModes() { Step(*this, true, +1); }
void GameManager::LeftModes() { Step(*this, true, -1); }

void GameManager::screenShot() { Screen(); }

void GameManager::Screen() {
    SetActive(buttonScreenshot, false);
    engine().device().capture_screen("Screen.png");
}

void GameManager::describe(engine::ClassInfo& info) {
    info.ENGINE_FIELD(ContentChoixLogoModes)
        .ENGINE_FIELD(ContentChoixLogoClass)
        .ENGINE_FIELD(prefabLogoButton)
        .ENGINE_FIELD(BlocsNiv)
        .ENGINE_FIELD(BlocsNivModes)
        .ENGINE_FIELD(ImageUnlock)
        .ENGINE_FIELD(ImageUnlockModes)
        .ENGINE_FIELD(ImageBlock)
        .ENGINE_FIELD(ImageBlockModes)
        .ENGINE_FIELD(ButtonPlay)
        .ENGINE_FIELD(ButtonPlayModes)
        .ENGINE_FIELD(ColorFondNiv)
        .ENGINE_FIELD(ColorFondNivModes)
        .ENGINE_FIELD(LogosCountDeblockOnNiv)
        .ENGINE_FIELD(LogosCountDeblockOnNivModes)
        .ENGINE_FIELD(textLogoToFindClass)
        .ENGINE_FIELD(textLogoToFindModes)
        .ENGINE_FIELD(sliderLogoToFindClass)
        .ENGINE_FIELD(sliderLogoToFindModes)
        .ENGINE_FIELD(LogosCountToDeblock)
        .ENGINE_FIELD(LogosCountModesToDeblock)
        .ENGINE_FIELD(LogosFindCountTotal)
        .ENGINE_FIELD(LogosFindCountTotalModes)
        .ENGINE_LIST_FIELD(logosModesNiv1)
        .ENGINE_LIST_FIELD(logosModesNiv2)
        .ENGINE_LIST_FIELD(logosNiv1)
        .ENGINE_LIST_FIELD(logosNiv2)
        .ENGINE_LIST_FIELD(logosNiv3)
        .ENGINE_LIST_FIELD(logosNiv4)
        .ENGINE_LIST_FIELD(logosNiv5)
        .ENGINE_LIST_FIELD(logosNiv6)
        .ENGINE_LIST_FIELD(logosNiv7)
        .ENGINE_LIST_FIELD(logosNiv8)
        .ENGINE_LIST_FIELD(logosNiv9)
        .ENGINE_LIST_FIELD(logosNiv10)
        .ENGINE_FIELD(isOnModes)
        .ENGINE_FIELD(prefabLettreReponse)
        .ENGINE_FIELD(prefabLettreChoix)
        .ENGINE_FIELD(gridTrousL1)
        .ENGINE_FIELD(gridTrousL2)
        .ENGINE_FIELD(gridTrousL3)
        .ENGINE_FIELD(choixLettres)
        .ENGINE_FIELD(responseToFind)
        .ENGINE_FIELD(response)
        .ENGINE_FIELD(lettresChoix)
        .ENGINE_FIELD(imageShowLogoModes)
        .ENGINE_FIELD(imageShowLogo)
        .ENGINE_FIELD(nivActu)
        .ENGINE_FIELD(numActu)
        .ENGINE_FIELD(textReponse)
        .ENGINE_FIELD(buttonRight)
        .ENGINE_FIELD(buttonLeft)
        .ENGINE_FIELD(textNBLogosDeblockChoix)
        .ENGINE_FIELD(textNBLogosModesDeblockChoix)
        .ENGINE_FIELD(textNBLogosDebloqueAllClass)
        .ENGINE_FIELD(textNBLogosDebloqueAllModes)
        .ENGINE_FIELD(TextNiveauClass)
        .ENGINE_FIELD(TextNiveauModes)
        .ENGINE_FIELD(logoCount)
        .ENGINE_FIELD(textReponseModes)
        .ENGINE_FIELD(buttonRightModes)
        .ENGINE_FIELD(buttonLeftModes)
        .ENGINE_FIELD(gridTrousL1Modes)
        .ENGINE_FIELD(gridTrousL2Modes)
        .ENGINE_FIELD(gridTrousL3Modes)
        .ENGINE_FIELD(choixLettresModes)
        .ENGINE_FIELD(buttonADSClass)
        .ENGINE_FIELD(buttonADSModes)
        .ENGINE_FIELD(buttonScreenshot);
    info.ENGINE_OPERATION(GenerateGame)
        .ENGINE_OPERATION(DeleteLettreChoix)
        .ENGINE_OPERATION(Right)
        .ENGINE_OPERATION(Left)
        .ENGINE_OPERATION(RightModes)
        .ENGINE_OPERATION(LeftModes)
        .ENGINE_OPERATION(screenShot)
        .ENGINE_OPERATION(Screen)
        .ENGINE_OPERATION(RefreshUIChoixNivClass)
        .ENGINE_OPERATION(RefreshUIChoixNivModes)
        .ENGINE_OPERATION(RefreshLogoDeblockClass)
        .ENGINE_OPERATION(RefreshLogoDeblockModes)
        .ENGINE_OPERATION(EnterChoixLogoClass)
        .ENGINE_OPERATION(EnterChoixLogoModes)
        .ENGINE_OPERATION(QuitGameRefreshLogo)
        .ENGINE_OPERATION(QuitGameRefreshLogoModes)
        .ENGINE_OPERATION(RefreshTextChoixLogoClass)
        .ENGINE_OPERATION(RefreshTextChoixLogoModes);
}

}   // namespace emblem
