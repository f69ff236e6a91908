// MenuManager: the screen state, the slide triggers of every move, the panels, the back key and
// the welcome rule.
#include "menus/MenuManager.h"

#include "engine/engine.h"
#include "game/GameManager.h"
#include "game/InGameManager.h"
#include "game/UiAccess.h"

namespace emblem {

using uiaccess::SetActive;

namespace {

// Each move fires one trigger on the leaving screen's animator, then one on the arriving one's.
void Slide(engine::anim::Animator* leaving, const char* out, engine::anim::Animator* arriving, const char* in) {
    if (leaving) leaving->set_trigger(out);
    if (arriving) arriving->set_trigger(in);
}

} // namespace

// The welcome panel shows at the first launch only, even if that launch never reached its
// continue control.
void MenuManager::on_create() {
    engine::Prefs& prefs = engine().prefs();
    if (prefs.get_int("Open1") == 1) SetActive(panelWelcome, false);
    else prefs.set_int("Open1", 1);
}

void MenuManager::on_frame() {
    if (!engine().device().back_key_released()) return;
    switch (where) {
    case 1: QuitParametre(); break;
    case 2: QuitLangues(); break;
    case 3: QuitChoixClassiques(); break;
    case 4:
        if (gameManager) gameManager->RefreshLogoDeblockClass();
        QuitChoixLogo();
        break;
    case 5:
        // The level screen is refreshed first, so the grid header and the unlocks already
        // include the find made in this puzzle.
        if (gameManager) gameManager->RefreshUIChoixNivClass();
        if (inGameManager) inGameManager->QuitGame();
        break;
    case 6: QuitChoixModes(); break;
    case 7:
        if (gameManager) gameManager->RefreshLogoDeblockModes();
        QuitChoixLogoModes();
        break;
    case 8:
        if (gameManager) gameManager->RefreshUIChoixNivModes();
        if (inGameManager) inGameManager->QuitGame();
        break;
    case 9: QuitCredits(); break;
    default: break;   // the main menu (also under the welcome panel) ignores the back key
    }
}

void MenuManager::EnterChoixClassiques() {
    where = 3;
    Slide(animatorMenu, "QM", animatorChoixClassique, "ECCD");
}

void MenuManager::QuitChoixClassiques() {
    where = 0;
    Slide(animatorMenu, "EM", animatorChoixClassique, "QCCD");
}

void MenuManager::EnterChoixLogo() {
    where = 4;
    Slide(animatorChoixClassique, "QCCG", animatorChoixLogoClass, "ECLD");
}

void MenuManager::QuitChoixLogo() {
    where = 3;
    Slide(animatorChoixClassique, "ECCG", animatorChoixLogoClass, "QCLD");
}

void MenuManager::EnterGameClass() {
    where = 5;
    Slide(animatorChoixLogoClass, "QCLG", animatorGame, "EG");
}

void MenuManager::QuitGameClass() {
    where = 4;
    Slide(animatorGame, "QG", animatorChoixLogoClass, "ECLG");
}

void MenuManager::EnterChoixModes() {
    where = 6;
    Slide(animatorMenu, "QM", animatorChoixModes, "ECCD");
}

void MenuManager::QuitChoixModes() {
    where = 0;
    Slide(animatorMenu, "EM", animatorChoixModes, "QCCD");
}

void MenuManager::EnterChoixLogoModes() {
    where = 7;
    Slide(animatorChoixModes, "QCCG", animatorChoixLogoModes, "ECLD");
}

void MenuManager::QuitChoixLogoModes() {
    where = 6;
    Slide(animatorChoixModes, "ECCG", animatorChoixLogoModes, "QCLD");
}

void MenuManager::EnterGameModes() {
    where = 8;
    Slide(animatorChoixLogoModes, "QCLG", animatorGameModes, "EG");
}

void MenuManager::QuitGameModes() {
    where = 7;
    Slide(animatorGameModes, "QG", animatorChoixLogoModes, "ECLG");
}

void MenuManager::EnterParametre() {
    where = 1;
    SetActive(panelParametre, true);
}

void MenuManager::QuitParametre() {
    where = 0;
    SetActive(panelParametre, false);
}

// The languages and credits panels open over the settings panel, which stays shown beneath.
void MenuManager::EnterLangues() {
    where = 2;
    SetActive(panelLangues, true);
}

void MenuManager::QuitLangues() {
    where = 1;
    SetActive(panelLangues, false);
}

void MenuManager::EnterCredits() {
    where = 9;
    SetActive(panelCredits, true);
}

void MenuManager::QuitCredits() {
    where = 1;
    SetActive(panelCredits, false);
}

void MenuManager::ContinueWelcome() { SetActive(panelWelcome, false); }

void MenuManager::OpenUrlButton(std::string url) { engine().device().open_url(url); }

void MenuManager::describe(engine::ClassInfo& info) {
    info.field("animatorMenu", &animatorMenu)
        .field("animatorChoixModes", &animatorChoixModes)
        .field("animatorChoixLogoModes", &animatorChoixLogoModes)
        .field("animatorChoixClassique", &animatorChoixClassique)
        .field("animatorChoixLogoClass", &animatorChoixLogoClass)
        .field("animatorGame", &animatorGame)
        .field("animatorGameModes", &animatorGameModes)
        .field("panelParametre", &panelParametre)
        .field("panelLangues", &panelLangues)
        .field("panelCredits", &panelCredits)
        .field("panelWelcome", &panelWelcome)
        .field("where", &where);
    info.operation("EnterChoixClassiques", *this, &MenuManager::EnterChoixClassiques)
        .operation("QuitChoixClassiques", *this, &MenuManager::QuitChoixClassiques)
        .operation("EnterChoixLogo", *this, &MenuManager::EnterChoixLogo)
        .operation("QuitChoixLogo", *this, &MenuManager::QuitChoixLogo)
        .operation("EnterGameClass", *this, &MenuManager::EnterGameClass)
        .operation("QuitGameClass", *this, &MenuManager::QuitGameClass)
        .operation("EnterChoixModes", *this, &MenuManager::EnterChoixModes)
        .operation("QuitChoixModes", *this, &MenuManager::QuitChoixModes)
        .operation("EnterChoixLogoModes", *this, &MenuManager::EnterChoixLogoModes)
        .operation("QuitChoixLogoModes", *this, &MenuManager::QuitChoixLogoModes)
        .operation("EnterGameModes", *this, &MenuManager::EnterGameModes)
        .operation("QuitGameModes", *this, &MenuManager::QuitGameModes)
        .operation("EnterParametre", *this, &MenuManager::EnterParametre)
        .operation("QuitParametre", *this, &MenuManager::QuitParametre)
        .operation("EnterLangues", *this, &MenuManager::EnterLangues)
        .operation("QuitLangues", *this, &MenuManager::QuitLangues)
        .operation("EnterCredits", *this, &MenuManager::EnterCredits)
        .operation("QuitCredits", *this, &MenuManager::QuitCredits)
        .operation("ContinueWelcome", *this, &MenuManager::ContinueWelcome)
        .operation("OpenUrlButton", *this, &MenuManager::OpenUrlButton);
}

} // namespace emblem
