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

// Every move between screens, in one table: the screen state it leads to, then one trigger on
// the leaving screen's animator and one on the arriving screen's.
struct Slide {
    // The number that `where` takes on the move. on_frame chooses the back-key action by it, so a
    // number changed in the table must change in that switch too.
    std::int32_t where;
    // A pointer to member, not an animator: the table stays constant, and Go reads the animator
    // from the menu it is given at the moment of the move.
    engine::anim::Animator* MenuManager::*leaving;
    const char* out;
    engine::anim::Animator* MenuManager::*arriving;
    const char* in;
};

// For example, from the main menu this sets `where` to 3, fires "QM" on the menu and "ECCD" on the
// arriving screen. A back key then finds 3 and runs the next entry, which returns `where` to 0 and
// fires "EM" and "QCCD".
constexpr Slide kEnterChoixClassiques{3, &MenuManager::animatorMenu, "QM", &MenuManager::animatorChoixClassique,
                                      "ECCD"};
// Here the first pair holds the menu being returned to and the second the screen being left. Go
// fires both pairs in one call, so what must stay matched is each trigger with its own animator.
constexpr Slide kQuitChoixClassiques{0, &MenuManager::animatorMenu, "EM", &MenuManager::animatorChoixClassique, "QCCD"};
constexpr Slide kEnterChoixLogo{4, &MenuManager::animatorChoixClassique, "QCCG", &MenuManager::animatorChoixLogoClass,
                                "ECLD"};
constexpr Slide kQuitChoixLogo{3, &MenuManager::animatorChoixClassique, "ECCG", &MenuManager::animatorChoixLogoClass,
                               "QCLD"};
constexpr Slide kEnterGameClass{5, &MenuManager::animatorChoixLogoClass, "QCLG", &MenuManager::animatorGame, "EG"};
constexpr Slide kQuitGameClass{4, &MenuManager::animatorGame, "QG", &MenuManager::animatorChoixLogoClass, "ECLG"};
// The modes chain, states 6 to 8, reuses the trigger names of the classic chain on animators of
// its own; only the main menu's animator serves both chains.
constexpr Slide kEnterChoixModes{6, &MenuManager::animatorMenu, "QM", &MenuManager::animatorChoixModes, "ECCD"};
constexpr Slide kQuitChoixModes{0, &MenuManager::animatorMenu, "EM", &MenuManager::animatorChoixModes, "QCCD"};
constexpr Slide kEnterChoixLogoModes{7, &MenuManager::animatorChoixModes, "QCCG", &MenuManager::animatorChoixLogoModes,
                                     "ECLD"};
constexpr Slide kQuitChoixLogoModes{6, &MenuManager::animatorChoixModes, "ECCG", &MenuManager::animatorChoixLogoModes,
                                    "QCLD"};
constexpr Slide kEnterGameModes{8, &MenuManager::animatorChoixLogoModes, "QCLG", &MenuManager::animatorGameModes, "EG"};
constexpr Slide kQuitGameModes{7, &MenuManager::animatorGameModes, "QG", &MenuManager::animatorChoixLogoModes, "ECLG"};

// The panels over the main menu: the screen state they lead to, and the panel shown or hidden.
// The languages and credits panels open over the settings panel, which stays shown beneath.
struct Panel {
    std::int32_t where;
    engine::ui::NodeRef MenuManager::*panel;
    bool shown;
};

// A panel move fires no trigger: it writes the state and switches one node on or off.
constexpr Panel kEnterParametre{1, &MenuManager::panelParametre, true};
constexpr Panel kQuitParametre{0, &MenuManager::panelParametre, false};
constexpr Panel kEnterLangues{2, &MenuManager::panelLangues, true};
// Closing returns to 1, not 0, because the settings panel is still open beneath. With 0 the next
// back key would be ignored while that panel shows.
constexpr Panel kQuitLangues{1, &MenuManager::panelLangues, false};
constexpr Panel kEnterCredits{9, &MenuManager::panelCredits, true};
constexpr Panel kQuitCredits{1, &MenuManager::panelCredits, false};

// The state is written first and without any test, so a null animator costs only its animation and
// the back key still works. The present state is not compared with the move, so the caller must
// already be on the screen the move starts from.
void Go(MenuManager& menu, const Slide& slide) {
    menu.where = slide.where;
    if (auto* leaving = menu.*slide.leaving) leaving->set_trigger(slide.out);
    if (auto* arriving = menu.*slide.arriving) arriving->set_trigger(slide.in);
}

// Chosen over the other Go by the type of the table entry. A panel that is not set in the scene
// still changes `where`.
void Go(MenuManager& menu, const Panel& panel) {
    menu.where = panel.where;
    SetActive(menu.*panel.panel, panel.shown);
}

}   // namespace

// The welcome panel shows at the first launch only, even if that launch never reached its
// continue control.
void MenuManager::on_create() {
    // Any saved value but 1 counts as a first launch. That branch saves 1 and leaves the panel as
    // the scene has it, so the scene must hold it active for the welcome to appear.
    engine::Prefs& prefs = engine().prefs();
    if (prefs.get_int("Open1") == 1) SetActive(panelWelcome, false);
    else prefs.set_int("Open1", 1);
}

// One release of the key takes one step back: `where` is read once, so the state written by a move
// is acted on only at a later release.
void MenuManager::on_frame() {
    if (!engine().device().back_key_released()) return;
    switch (where) {
    case 1: QuitParametre(); break;
    case 2: QuitLangues(); break;
    case 3: QuitChoixClassiques(); break;
    case 4:
        // The game manager is optional here: without it the refresh is skipped and the slide still
        // happens.
        if (gameManager) gameManager->RefreshLogoDeblockClass();
        QuitChoixLogo();
        break;
    case 5:
        // The level screen is refreshed first, so the grid header and the unlocks already
        // include the find made in this puzzle.
        if (gameManager) gameManager->RefreshUIChoixNivClass();
        // This case writes neither `where` nor a trigger itself; it leaves the way out to
        // QuitGame, which serves both game screens (states 5 and 8). Without an in-game manager
        // the state stays at 5.
        if (inGameManager) inGameManager->QuitGame();
        break;
    case 6: QuitChoixModes(); break;
    case 7:
        if (gameManager) gameManager->RefreshLogoDeblockModes();
        QuitChoixLogoModes();
        break;
    case 8:
        // Same order as state 5, with the refresh of the modes level screen in place of the
        // classic one.
        if (gameManager) gameManager->RefreshUIChoixNivModes();
        if (inGameManager) inGameManager->QuitGame();
        break;
    case 9: QuitCredits(); break;
    default: break;   // the main menu (also under the welcome panel) ignores the back key
    }
}

// Each move is a method of its own, without parameters, so that describe can list it as an
// operation by name; the differences between the moves lie only in the tables above.
void MenuManager::EnterChoixClassiques() { Go(*this, kEnterChoixClassiques); }
void MenuManager::QuitChoixClassiques() { Go(*this, kQuitChoixClassiques); }
void MenuManager::EnterChoixLogo() { Go(*this, kEnterChoixLogo); }
void MenuManager::QuitChoixLogo() { Go(*this, kQuitChoixLogo); }
void MenuManager::EnterGameClass() { Go(*this, kEnterGameClass); }
void MenuManager::QuitGameClass() { Go(*this, kQuitGameClass); }
void MenuManager::EnterChoixModes() { Go(*this, kEnterChoixModes); }
void MenuManager::QuitChoixModes() { Go(*this, kQuitChoixModes); }
void MenuManager::EnterChoixLogoModes() { Go(*this, kEnterChoixLogoModes); }
void MenuManager::QuitChoixLogoModes() { Go(*this, kQuitChoixLogoModes); }
void MenuManager::EnterGameModes() { Go(*this, kEnterGameModes); }
void MenuManager::QuitGameModes() { Go(*this, kQuitGameModes); }
void MenuManager::EnterParametre() { Go(*this, kEnterParametre); }
void MenuManager::QuitParametre() { Go(*this, kQuitParametre); }
void MenuManager::EnterLangues() { Go(*this, kEnterLangues); }
void MenuManager::QuitLangues() { Go(*this, kQuitLangues); }
void MenuManager::EnterCredits() { Go(*this, kEnterCredits); }
void MenuManager::QuitCredits() { Go(*this, kQuitCredits); }

// `where` stays untouched because the welcome panel has no state of its own, and nothing is saved
// because on_create has already written "Open1".
void MenuManager::ContinueWelcome() { SetActive(panelWelcome, false); }

void MenuManager::OpenUrlButton(std::string url) { engine().device().open_url(url); }

// gameManager and inGameManager are not listed among these fields, and on_frame tests both for
// null before using them.
void MenuManager::describe(engine::ClassInfo& info) {
    info.ENGINE_FIELD(animatorMenu)
        .ENGINE_FIELD(animatorChoixModes)
        .ENGINE_FIELD(animatorChoixLogoModes)
        .ENGINE_FIELD(animatorChoixClassique)
        .ENGINE_FIELD(animatorChoixLogoClass)
        .ENGINE_FIELD(animatorGame)
        .ENGINE_FIELD(animatorGameModes)
        .ENGINE_FIELD(panelParametre)
        .ENGINE_FIELD(panelLangues)
        .ENGINE_FIELD(panelCredits)
        .ENGINE_FIELD(panelWelcome)
        .ENGINE_FIELD(where);
    // A new move needs an entry here as well as a table entry and a method, or it is not offered
    // as an operation like the others.
    info.ENGINE_OPERATION(EnterChoixClassiques)
        .ENGINE_OPERATION(QuitChoixClassiques)
        .ENGINE_OPERATION(EnterChoixLogo)
        .ENGINE_OPERATION(QuitChoixLogo)
        .ENGINE_OPERATION(EnterGameClass)
        .ENGINE_OPERATION(QuitGameClass)
        .ENGINE_OPERATION(EnterChoixModes)
        .ENGINE_OPERATION(QuitChoixModes)
        .ENGINE_OPERATION(EnterChoixLogoModes)
        .ENGINE_OPERATION(QuitChoixLogoModes)
        .ENGINE_OPERATION(EnterGameModes)
        .ENGINE_OPERATION(QuitGameModes)
        .ENGINE_OPERATION(EnterParametre)
        .ENGINE_OPERATION(QuitParametre)
        .ENGINE_OPERATION(EnterLangues)
        .ENGINE_OPERATION(QuitLangues)
        .ENGINE_OPERATION(EnterCredits)
        .ENGINE_OPERATION(QuitCredits)
        .ENGINE_OPERATION(ContinueWelcome)
        .ENGINE_OPERATION(OpenUrlButton);
}

}   // namespace emblem
