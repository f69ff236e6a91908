#pragma once
// Helpers of the scene tests on top of the shared fixture.
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "scene/Scene.h"
#include "tests/support/Fixture.h"

namespace emblem::testing {

/// The eleven scene classes, in the order the runtime steps them.
inline constexpr std::array<std::string_view, 11> kSceneClasses = {
    "GameManager",    "ArchiveManager",  "InGameManager",    "MenuManager",  "XmlReader", "ParametreManager",
    "PlayfabManager", "DatabaseManager", "OuvertureManager", "TempsManager", "AdsManager"};

/// The object reached from `from` by child names separated by '/', or nullptr.
engine::ui::Node* FindPath(engine::ui::Node& from, std::string_view path);

/// A small well-formed language file with six languages whose texts name their key and
/// language, e.g. "jouer-1".
std::string SmallLanguageFile();

/// Writes `text` to `file` (folders created).
void WriteFile(const std::filesystem::path& file, const std::string& text);

/// A scene built by the test itself, with options it may change before calling Build().
class OwnSceneTest : public ::testing::Test {
protected:
    OwnSceneTest();
    ~OwnSceneTest() override;

    /// Builds with `options_` on a fresh engine; the result stays in `built_`.
    engine::Result<std::unique_ptr<Scene>>& Build();

    TempFolder temp_;
    FixtureCatalogue catalogue_;
    SceneOptions options_;   // fixture catalogue, small language file, the game's own data/
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<engine::Result<std::unique_ptr<Scene>>> built_;
};

}   // namespace emblem::testing
