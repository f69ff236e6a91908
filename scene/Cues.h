#pragma once
// How the game answers the player beyond the rules: a wrong answer shakes the answer rows,
// flashes the slots, buzzes and vibrates; a find pops the logo, settles the name, bursts in the
// level's colour and counts the players up; finishing or opening a level shows a banner.
// Every effect is over within a second (the banner within two), takes no tap, and ends at once
// when the player moves on. With reduced motion (the settings' switch, saved as "ReducedMotion",
// or else the device's preference) only colours change.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/anim.h"
#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/ui.h"
#include "game/Events.h"

namespace emblem {

class GameManager;
class InGameManager;
class ParametreManager;
class XmlReader;

class Cues : public engine::SceneObject {
public:
    using NodeRef = engine::ui::NodeRef;
    using Color = engine::ui::Color;

    /// The saved preference: 1 turns motion down and -1 keeps it whatever the device says; any
    /// other value (0, never switched) follows the device.
    static constexpr const char* kReducedMotionKey = "ReducedMotion";
    static constexpr const char* kShakeTrigger = "SHAKE";
    static constexpr int kVibrationMilliseconds = 70;

    /// The answer rows of each puzzle screen (classic, special mode), shaken by a wrong answer.
    engine::anim::Animator* animatorAnswer = nullptr;
    engine::anim::Animator* animatorAnswerModes = nullptr;
    /// The banner across the top.
    NodeRef banner;
    /// The settings' animations switch: its picture, and the sprites for full and reduced motion.
    NodeRef imageMotion;
    std::string motionOn, motionOff;

    /// What a puzzle screen lends the effects (the scene fills it).
    struct Puzzle {
        NodeRef picture, name, count, countRise, burst;
        engine::ui::Rect pictureRect;
    };
    std::array<Puzzle, 2> puzzles;
    GameManager* gameManager = nullptr;
    InGameManager* inGameManager = nullptr;
    ParametreManager* parametreManager = nullptr;
    XmlReader* xmlReader = nullptr;
    /// The banner texts of each language ("levelOpened", "levelDone"), with "{n}" for the
    /// level number.
    std::vector<std::map<std::string, std::string>> bannerTexts;

    void on_first_frame() override;   // shows the switch as the motion is
    void on_frame() override;

    void WrongAnswer(const Category& category);
    void Found(const GameEvents::Found& find);
    bool ReducedMotion();
    /// The animations switch: turns motion down, or back up even when the device asks for less.
    void ChangeMotion();
    /// Ends every running effect now, leaving each object as it rests.
    void Settle();

    void describe(engine::ClassInfo& info);

private:
    struct Flash {
        NodeRef slot;
        Color rest;
    };
    struct Particle {
        NodeRef node;
        float dx, dy;
    };
    struct FindEffects {
        bool running = false;
        double start = 0;
        std::size_t puzzle = 0;   // index into `puzzles`
        std::int32_t niv = 0, num = 0;
        bool modes = false;
        Color colour;
        bool reduced = false;
        bool countArmed = false;   // the count rises once it is read
        double countStart = -1;
        std::int64_t countTarget = 0;
    };
    double Now();
    void ShowMotionSwitch();
    void RunFlash(double now);
    void RunFind(double now);
    void RunBanner(double now);
    void ShowBanner(const std::string& text, Color colour);
    void EndFind();
    std::string BannerText(const char* key, std::int64_t level);

    std::vector<Flash> flash_;
    double flashStart_ = 0;
    FindEffects find_;
    std::vector<Particle> particles_;
    double bannerStart_ = -1;
    bool bannerReduced_ = false;
};

}   // namespace emblem
