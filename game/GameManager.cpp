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

// Every blank separates two tokens, so consecutive blanks give empty tokens.
std::vector<std::string> SplitAtBlanks(const std::string& text) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ' ') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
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
    const NodeRef& pool = isModes ? game.choixLettresModes : game.choixLettres;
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
    const NodeRef* rows[] = {isModes ? &game.gridTrousL1Modes : &game.gridTrousL1,
                             isModes ? &game.gridTrousL2Modes : &game.gridTrousL2,
                             isModes ? &game.gridTrousL3Modes : &game.gridTrousL3};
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

} // namespace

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

void GameManager::on_create() { engine().device().set_target_frame_rate(90); }

void GameManager::on_first_frame() {
    LogosFindCountTotal = engine().prefs().get_int("LogosFindCountTotal");
    LogosFindCountTotalModes = engine().prefs().get_int("LogosFindCountTotalModes");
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

    isOnModes = isModes;
    if (inGameManager) SetActive(isModes ? inGameManager->objectWinModes : inGameManager->objectWin, false);
    SetText(isModes ? textReponseModes : textReponse, "");

    responseToFind = logo->name;

    // The level is recognised by the identity of the list, never by its contents.
    nivActu = 1;
    for (std::int32_t level = isModes ? 0 : 1; level <= (isModes ? 4 : 10); ++level) {
        if ((isModes ? ModesList(level) : ClassicList(level)) == &logos) {
            nivActu = level;
            break;
        }
    }
    numActu = num;

    const NodeRef& left = isModes ? buttonLeftModes : buttonLeft;
    const NodeRef& right = isModes ? buttonRightModes : buttonRight;
    if (showAnim) {
        SetActive(left, true);
        SetActive(right, true);
        if (num == static_cast<std::int32_t>(logos.size()) - 1) SetActive(right, false);
        else if (num == 0) SetActive(left, false);
    }

    DeleteLettreChoix();

    const std::string flagKey = isModes ? "isLogoModesniv" + std::to_string(nivActu + 1) + "lock" + std::to_string(num)
                                        : "isLogoniv" + std::to_string(nivActu) + "lock" + std::to_string(num);
    const NodeRef& picture = isModes ? imageShowLogoModes : imageShowLogo;
    const NodeRef& adButton = isModes ? buttonADSModes : buttonADSClass;
    if (engine().prefs().get_int(flagKey) == 1) {
        SetSprite(picture, logo->spriteUnlock);
        SetText(isModes ? textReponseModes : textReponse, logo->name);
        if (inGameManager) {
            SetActive(isModes ? inGameManager->objectWinModes : inGameManager->objectWin, true);
            // Only the classic screen shows its loading indicator here.
            if (!isModes) SetActive(inGameManager->objetLoad, true);
        }
        SetActive(adButton, false);
        if (inGameManager) inGameManager->GetInfoLogo(numActu, nivActu, isModes);
        if (showAnim && menuManager) isModes ? menuManager->EnterGameModes() : menuManager->EnterGameClass();
        return;
    }

    SetSprite(picture, logo->spriteLock);
    SetActive(adButton, true);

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
        SetActive(modes ? inGame->objectWinModes : inGame->objectWin, false);
    }
    game.responseToFind.reset();
    SetText(modes ? game.textReponseModes : game.textReponse, "");
}

} // namespace

void GameManager::Right() {
    const std::vector<Logos>* known = ClassicList(nivActu);
    const std::vector<Logos>& list = known ? *known : kNoLogos;
    const std::int64_t n = numActu, count = static_cast<std::int64_t>(list.size());
    if (n < count - 2) SetActive(buttonLeft, true);
    else if (n >= count - 1) return;
    else SetActive(buttonRight, false);
    ForgetPuzzleOnScreen(*this, false);
    GenerateGame(numActu + 1, list, false, false);
}

void GameManager::Left() {
    const std::vector<Logos>* known = ClassicList(nivActu);
    const std::vector<Logos>& list = known ? *known : kNoLogos;
    if (numActu >= 2) SetActive(buttonRight, true);
    else if (numActu == 1) SetActive(buttonLeft, false);
    else return;
    ForgetPuzzleOnScreen(*this, false);
    GenerateGame(numActu - 1, list, false, false);
}

void GameManager::RightModes() {
    const std::vector<Logos>* known = ModesList(nivActu);
    const std::vector<Logos>& list = known ? *known : kNoLogos;
    const std::int64_t n = numActu, count = static_cast<std::int64_t>(list.size());
    if (n < count - 2) SetActive(buttonLeftModes, true);
    else if (n >= count - 1) return;
    else SetActive(buttonRightModes, false);
    ForgetPuzzleOnScreen(*this, true);
    GenerateGame(numActu + 1, list, false, true);
}

void GameManager::LeftModes() {
    const std::vector<Logos>* known = ModesList(nivActu);
    const std::vector<Logos>& list = known ? *known : kNoLogos;
    if (numActu >= 2) SetActive(buttonRightModes, true);
    else if (numActu == 1) SetActive(buttonLeftModes, false);
    else return;
    ForgetPuzzleOnScreen(*this, true);
    GenerateGame(numActu - 1, list, false, true);
}

void GameManager::screenShot() { Screen(); }

void GameManager::Screen() {
    SetActive(buttonScreenshot, false);
    engine().device().capture_screen("Screen.png");
}

void GameManager::describe(engine::ClassInfo& info) {
    info.field("ContentChoixLogoModes", &ContentChoixLogoModes)
        .field("ContentChoixLogoClass", &ContentChoixLogoClass)
        .field("prefabLogoButton", &prefabLogoButton)
        .field("BlocsNiv", &BlocsNiv)
        .field("BlocsNivModes", &BlocsNivModes)
        .field("ImageUnlock", &ImageUnlock)
        .field("ImageUnlockModes", &ImageUnlockModes)
        .field("ImageBlock", &ImageBlock)
        .field("ImageBlockModes", &ImageBlockModes)
        .field("ButtonPlay", &ButtonPlay)
        .field("ButtonPlayModes", &ButtonPlayModes)
        .field("ColorFondNiv", &ColorFondNiv)
        .field("ColorFondNivModes", &ColorFondNivModes)
        .field("LogosCountDeblockOnNiv", &LogosCountDeblockOnNiv)
        .field("LogosCountDeblockOnNivModes", &LogosCountDeblockOnNivModes)
        .field("textLogoToFindClass", &textLogoToFindClass)
        .field("textLogoToFindModes", &textLogoToFindModes)
        .field("sliderLogoToFindClass", &sliderLogoToFindClass)
        .field("sliderLogoToFindModes", &sliderLogoToFindModes)
        .field("LogosCountToDeblock", &LogosCountToDeblock)
        .field("LogosCountModesToDeblock", &LogosCountModesToDeblock)
        .field("LogosFindCountTotal", &LogosFindCountTotal)
        .field("LogosFindCountTotalModes", &LogosFindCountTotalModes)
        .list_field("logosModesNiv1", logosModesNiv1)
        .list_field("logosModesNiv2", logosModesNiv2)
        .list_field("logosNiv1", logosNiv1)
        .list_field("logosNiv2", logosNiv2)
        .list_field("logosNiv3", logosNiv3)
        .list_field("logosNiv4", logosNiv4)
        .list_field("logosNiv5", logosNiv5)
        .list_field("logosNiv6", logosNiv6)
        .list_field("logosNiv7", logosNiv7)
        .list_field("logosNiv8", logosNiv8)
        .list_field("logosNiv9", logosNiv9)
        .list_field("logosNiv10", logosNiv10)
        .field("isOnModes", &isOnModes)
        .field("prefabLettreReponse", &prefabLettreReponse)
        .field("prefabLettreChoix", &prefabLettreChoix)
        .field("gridTrousL1", &gridTrousL1)
        .field("gridTrousL2", &gridTrousL2)
        .field("gridTrousL3", &gridTrousL3)
        .field("choixLettres", &choixLettres)
        .field("responseToFind", &responseToFind)
        .field("response", &response)
        .field("lettresChoix", &lettresChoix)
        .field("imageShowLogoModes", &imageShowLogoModes)
        .field("imageShowLogo", &imageShowLogo)
        .field("nivActu", &nivActu)
        .field("numActu", &numActu)
        .field("textReponse", &textReponse)
        .field("buttonRight", &buttonRight)
        .field("buttonLeft", &buttonLeft)
        .field("textNBLogosDeblockChoix", &textNBLogosDeblockChoix)
        .field("textNBLogosModesDeblockChoix", &textNBLogosModesDeblockChoix)
        .field("textNBLogosDebloqueAllClass", &textNBLogosDebloqueAllClass)
        .field("textNBLogosDebloqueAllModes", &textNBLogosDebloqueAllModes)
        .field("TextNiveauClass", &TextNiveauClass)
        .field("TextNiveauModes", &TextNiveauModes)
        .field("logoCount", &logoCount)
        .field("textReponseModes", &textReponseModes)
        .field("buttonRightModes", &buttonRightModes)
        .field("buttonLeftModes", &buttonLeftModes)
        .field("gridTrousL1Modes", &gridTrousL1Modes)
        .field("gridTrousL2Modes", &gridTrousL2Modes)
        .field("gridTrousL3Modes", &gridTrousL3Modes)
        .field("choixLettresModes", &choixLettresModes)
        .field("buttonADSClass", &buttonADSClass)
        .field("buttonADSModes", &buttonADSModes)
        .field("buttonScreenshot", &buttonScreenshot);
    info.operation("GenerateGame", *this, &GameManager::GenerateGame)
        .operation("DeleteLettreChoix", *this, &GameManager::DeleteLettreChoix)
        .operation("Right", *this, &GameManager::Right)
        .operation("Left", *this, &GameManager::Left)
        .operation("RightModes", *this, &GameManager::RightModes)
        .operation("LeftModes", *this, &GameManager::LeftModes)
        .operation("screenShot", *this, &GameManager::screenShot)
        .operation("Screen", *this, &GameManager::Screen)
        .operation("RefreshUIChoixNivClass", *this, &GameManager::RefreshUIChoixNivClass)
        .operation("RefreshUIChoixNivModes", *this, &GameManager::RefreshUIChoixNivModes)
        .operation("RefreshLogoDeblockClass", *this, &GameManager::RefreshLogoDeblockClass)
        .operation("RefreshLogoDeblockModes", *this, &GameManager::RefreshLogoDeblockModes)
        .operation("EnterChoixLogoClass", *this, &GameManager::EnterChoixLogoClass)
        .operation("EnterChoixLogoModes", *this, &GameManager::EnterChoixLogoModes)
        .operation("QuitGameRefreshLogo", *this, &GameManager::QuitGameRefreshLogo)
        .operation("QuitGameRefreshLogoModes", *this, &GameManager::QuitGameRefreshLogoModes)
        .operation("RefreshTextChoixLogoClass", *this, &GameManager::RefreshTextChoixLogoClass)
        .operation("RefreshTextChoixLogoModes", *this, &GameManager::RefreshTextChoixLogoModes);
}

} // namespace emblem
