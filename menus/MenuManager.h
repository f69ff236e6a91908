/*
 * Keeps one screen number together with the animators and panels it stands for, and changes them
 * through paired Enter and Quit operations. Each of these overwrites `where`, and the back key,
 * tested on each frame, reads it to choose the way back. The operations do not check the present
 * number, so each must be called from the screen it leaves.
 */
#pragma once
// Screen navigation: the screen state `where`, the slide triggers of every move, the panels,
// the back key and the welcome rule.
#include <cstdint>
#include <string>

#include "engine/anim.h"
#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/ui.h"

namespace emblem {

// Declarations are enough here because only pointers are held; the source file includes the full
// classes.
class GameManager;
class InGameManager;

class MenuManager : public engine::SceneObject {
public:
    using NodeRef = engine::ui::NodeRef;
    using Animator = engine::anim::Animator;

    Animator* animatorMenu = nullptr;
    Animator* animatorChoixModes = nullptr;
    Animator* animatorChoixLogoModes = nullptr;
    Animator* animatorChoixClassique = nullptr;
    Animator* animatorChoixLogoClass = nullptr;
    Animator* animatorGame = nullptr;
    Animator* animatorGameModes = nullptr;
    NodeRef panelParametre;
    NodeRef panelLangues;
    NodeRef panelCredits;
    NodeRef panelWelcome;
    // 0 is the main menu, 3 to 5 and 6 to 8 the two chains of screens, and 1, 2 and 9 the panels.
    std::int32_t where = 0;
    GameManager* gameManager = nullptr;
    InGameManager* inGameManager = nullptr;

    void on_create() override;   // the welcome rule
    void on_frame() override;    // the back key

    void EnterChoixClassiques();
    void QuitChoixClassiques();
    void EnterChoixLogo();
    void QuitChoixLogo();
    void EnterGameClass();
    void QuitGameClass();
    void EnterChoixModes();
    void QuitChoixModes();
    void EnterChoixLogoModes();
    void QuitChoixLogoModes();
    void EnterGameModes();
    void QuitGameModes();
    void EnterParametre();
    void QuitParametre();
    void EnterLangues();
    void QuitLangues();
    void EnterCredits();
    void QuitCredits();
    void ContinueWelcome();
    void OpenUrlButton(std::string url);

    void describe(engine::ClassInfo& info);
};

}   // namespace emblem
