#pragma once
// Shared test support: a small fixture catalogue written by the tests, and a fixture that
// builds the game's real scene on it with in-memory saved preferences and virtual time.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "scene/Scene.h"

namespace emblem::testing {

/// Names of the fixture's logos: every classic and special-mode level holds 20 logos. Level 1
/// of each category uses these names for logo indexes 0..9 (then generated names); the names
/// cover every pool size, every slot-row split, blanks and a seven-word name.
///   0 "ACME" (4: pool 7)        1 "BRAVO" (5: pool 14)      2 "AB CD" (5, blank at 2)
///   3 "ABCDEFGHIJ" (10: 14)     4 "ABCDEFGHIJK" (11: 21)    5 "ABCDEFGH" (8: one row)
///   6 "ABCDEFGHI" (9: 8 + 1)    7 "ABCDEFGHIJKLMNOP" (16)   8 "ABCDEFGHIJKLMNOPQ" (17)
///   9 "A B C D E F G" (7 words) 10.. "L<level>N<index>"-like short names (e.g. "KAPPA")
/// Thresholds: classic level N (index i) unlocks at 3 * i; special mode at 2 * i.
/// Every logo has its own pictures "pictures/c<level>-<index>.png" / "...-lock.png"
/// (special mode: "m<level>-<index>...").
struct FixtureCatalogue {
    std::filesystem::path file;   // catalogue.json
    std::filesystem::path folder;
};

/// The single colour of a fixture picture (8 x 8 pixels): the locked picture is grey
/// (128, 128, 128), the found one a colour of its own per logo.
struct Rgb {
    int r, g, b;
};
Rgb FixtureColour(bool modes, int levelNumber, int index, bool locked);

/// Writes an 8 x 8 single-colour PNG.
void WriteTinyPng(const std::filesystem::path& file, Rgb colour);

/// Writes the fixture catalogue (JSON and tiny PNG pictures) into `folder`.
FixtureCatalogue WriteFixtureCatalogue(const std::filesystem::path& folder);
/// The name the fixture gives to a logo.
std::string FixtureName(bool modes, int levelNumber, int index);

/// Writes a settings file that turns online play off, so that a run of the emblem program in a
/// test never reaches a server (the defaults point at one on this machine). Returns its path.
std::filesystem::path WriteOfflineSettings(const std::filesystem::path& folder);

/// A fresh temporary folder, removed when the object goes away.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// The real scene on the fixture catalogue, the game's own language file, in-memory saved
/// preferences (or a SQLite store when a test asks) and virtual time. `Start()` runs the
/// creation and before-first-frame steps, as launching the game does.
class SceneTest : public ::testing::Test {
protected:
    SceneTest();
    ~SceneTest() override;

    /// Builds the engine and the scene (with `prefs`, default: empty in-memory prefs) and starts it.
    void Start(std::unique_ptr<engine::Prefs> prefs = nullptr);
    /// Ends the game as quitting it does: the scene, then the engine (its store is closed).
    void Stop();
    /// Runs between building the scene and starting it (a test installs its services here).
    virtual void BeforeStart() {}
    /// Runs before the scene is built, once the engine exists (a test sets its settings here).
    virtual void BeforeBuild() {}
    /// Runs `count` frames of virtual time.
    void Frames(int count);
    /// Presses and releases the back key during the next frame (runs that frame).
    void Back();
    /// Taps a UI object; fails the test when it is missing.
    engine::ui::TapResult Tap(const engine::ui::NodeRef& node);
    /// Taps the child named `name` of a container.
    engine::ui::TapResult TapChild(const engine::ui::NodeRef& container, const std::string& name);
    /// The text of the first text component at or below the object ("" when none).
    std::string TextOf(const engine::ui::NodeRef& node);
    /// Log lines written since the last call.
    std::vector<engine::LogLine> TakeLog();
    /// Triggers fired since the last call ("label TRIGGER").
    std::vector<std::string> TakeTriggers();

    engine::Engine& engine() { return *engine_; }
    Scene& scene() { return *scene_; }
    engine::Prefs& prefs() { return engine_->prefs(); }
    GameManager& game() { return scene_->gameManager; }
    InGameManager& inGame() { return scene_->inGameManager; }
    MenuManager& menu() { return scene_->menuManager; }

    TempFolder temp_;
    FixtureCatalogue catalogue_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<Scene> scene_;
};

}   // namespace emblem::testing
