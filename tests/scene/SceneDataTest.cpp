// What the build puts into the scene objects: the catalogue, sprites, sounds and settings data.
#include <algorithm>

#include "tests/scene/SceneTestSupport.h"

namespace emblem::testing {
namespace {

// Builds from the fixture catalogue and reads the resulting objects directly, without tapping
// anything.
class SceneDataTest : public OwnSceneTest {
protected:
    // Throws on failure, so a test never goes on with a missing scene. The scene stays owned by
    // the fixture, and the reference is good until the next Build() or the end of the test.
    Scene& Built() {
        auto& built = Build();
        if (!built) throw std::runtime_error("the scene did not build: " + built.error());
        return *built.value();
    }
};

TEST_F(SceneDataTest, TheCatalogueFillsEveryLevelListWithItsThresholdAndColour) {
    Scene& scene = Built();
    const GameManager& game = scene.gameManager;
    // Pointers are gathered for the ten classic lists here and the five special ones below, so
    // that one loop can check both categories without copying logos.
    const std::vector<Logos>* classic[] = {&game.State(false).logos[0], &game.State(false).logos[1],
                                           &game.State(false).logos[2], &game.State(false).logos[3],
                                           &game.State(false).logos[4], &game.State(false).logos[5],
                                           &game.State(false).logos[6], &game.State(false).logos[7],
                                           &game.State(false).logos[8], &game.State(false).logos[9]};
    const std::vector<Logos>* modes[] = {
        &game.State(true).logos[0], &game.State(true).logos[1], &scene.gameManager.State(true).logos[2],
        &scene.gameManager.State(true).logos[3], &scene.gameManager.State(true).logos[4]};
    for (bool isModes : {false, true}) {
        // Each branch makes a temporary vector of pointers, which the const reference keeps alive
        // for the whole pass.
        const auto& lists = isModes ? std::vector(std::begin(modes), std::end(modes))
                                    : std::vector(std::begin(classic), std::end(classic));
        const auto& thresholds = isModes ? game.State(true).thresholds : game.State(false).thresholds;
        const auto& colours = isModes ? game.State(true).colours : game.State(false).colours;
        const auto& counters = isModes ? game.State(true).found : game.State(false).found;
        const auto colour = engine::ui::parse_color(isModes ? "#3366CC" : "#33AA55");
        // These sizes are asserted because the loop below indexes thresholds and colours by level;
        // a short one would be read past its end.
        ASSERT_EQ(thresholds.size(), lists.size());
        ASSERT_EQ(colours.size(), lists.size());
        // One counter for each level, all zero, as nothing is saved.
        EXPECT_EQ(counters, std::vector<std::int32_t>(lists.size(), 0));
        for (std::size_t i = 0; i < lists.size(); ++i) {
            const int level = static_cast<int>(i) + 1;
            SCOPED_TRACE((isModes ? "special level " : "classic level ") + std::to_string(level));
            ASSERT_EQ(lists[i]->size(), 20u);
            // Checking the first and last names shows that the list holds this level's logos in
            // catalogue order, without comparing all twenty.
            EXPECT_EQ((*lists[i])[0].name, FixtureName(isModes, level, 0));
            EXPECT_EQ((*lists[i])[19].name, FixtureName(isModes, level, 19));
            // The thresholds grow by level: the third classic level (i = 2) needs 2 * 3 = 6 found
            // logos, the third special level 2 * 2 = 4.
            EXPECT_EQ(thresholds[i], static_cast<int>(i) * (isModes ? 2 : 3));
            EXPECT_EQ(colours[i], colour);
        }
    }
}

TEST_F(SceneDataTest, EveryPictureIsASpriteNamedAsWrittenAndTheSlotsFitTheLongestName) {
    Scene& scene = Built();
    const auto& level = scene.gameManager.State(false).logos[0];
    std::size_t longest = 0;
    for (const Logos& logo : level) {
        longest = std::max(longest, logo.name.size());
        // Both pictures of a logo are registered under the text the catalogue gives them, and that
        // text joined to the catalogue's folder is the file.
        for (const std::string& picture : {logo.spriteUnlock, logo.spriteLock}) {
            const auto* file = engine_->sprites().file(picture);
            ASSERT_NE(file, nullptr) << picture;
            EXPECT_EQ(*file, catalogue_.folder / picture);
        }
    }
    // One logo from the last special level stands for the second category: level index 4, logo
    // index 7.
    const auto* modes = engine_->sprites().file(scene.gameManager.State(true).logos[4][7].spriteLock);
    EXPECT_NE(modes, nullptr);
    // There are at least 24 answer slots, and more if a name needs them. Only the names of the
    // first classic level are measured here, so this is a lower bound.
    EXPECT_GE(scene.gameManager.response.size(), std::max<std::size_t>(24, longest));
}

TEST_F(SceneDataTest, CatalogueWarningsAreKeptAndLogged) {
    Scene& scene = Built();
    // The fixture holds a name of seven words.
    ASSERT_FALSE(scene.catalogue_warnings().empty());
    std::vector<std::string> logged;
    // The scene is built on a new engine, so its unread lines come from this build.
    for (const auto& line : engine_->log().unread()) {
        if (line.level == engine::LogLevel::Warning) logged.push_back(line.text);
    }
    for (const std::string& warning : scene.catalogue_warnings()) {
        // The kept text and the logged text must be identical, not merely similar.
        EXPECT_NE(std::find(logged.begin(), logged.end(), warning), logged.end()) << warning;
    }
}

TEST_F(SceneDataTest, EveryFileOfTheSpritesFolderIsAUiSpritePreferringPng) {
    const auto folder = temp_.path() / "data";
    std::filesystem::create_directories(folder);
    // A data folder without a slides file is refused, so the real one is copied in beside the
    // made-up sprites.
    std::filesystem::copy_file(std::filesystem::path(EMBLEM_DATA_DIR) / "slides.xml", folder / "slides.xml");
    // A single letter is enough as contents: the test concerns which file each name leads to, not
    // the picture in it.
    for (const char* name : {"padlock.png", "padlock.svg", "tick.svg"}) WriteFile(folder / "sprites" / name, "x");
    options_.data_folder = folder;
    Built();
    const auto* padlock = engine_->sprites().file("ui/padlock");
    const auto* tick = engine_->sprites().file("ui/tick");
    ASSERT_NE(padlock, nullptr);
    ASSERT_NE(tick, nullptr);
    // Two files share the name "padlock" and only one can be "ui/padlock": the PNG wins. "tick"
    // has no PNG, so its SVG is used.
    EXPECT_EQ(*padlock, folder / "sprites" / "padlock.png");
    EXPECT_EQ(*tick, folder / "sprites" / "tick.svg");
    // The folder has no star, so the name must be unknown; nothing is filled in from the usual
    // data folder.
    EXPECT_EQ(engine_->sprites().file("ui/star"), nullptr);
}

TEST_F(SceneDataTest, SoundsAndSettingsDataAreSet) {
    Scene& scene = Built();
    const ParametreManager& settings = scene.parametreManager;
    ASSERT_NE(settings.audioSourceMusique, nullptr);
    ASSERT_NE(settings.audioSourceSons, nullptr);
    // Music and sounds need separate sources, or muting one would silence the other.
    EXPECT_NE(settings.audioSourceMusique, settings.audioSourceSons);
    EXPECT_EQ(settings.audioSourceMusique->label(), "ParametreManager.audioSourceMusique");
    EXPECT_EQ(settings.audioSourceSons->label(), "ParametreManager.audioSourceSons");
    EXPECT_TRUE(settings.audioSourceMusique->loop);
    EXPECT_EQ(settings.audioSourceMusique->clip, "music");
    // The music is already playing when the build returns, before a single frame has run.
    EXPECT_TRUE(settings.audioSourceMusique->playing());
    EXPECT_FALSE(settings.audioSourceSons->mute);
    EXPECT_EQ(settings.click, (std::vector<std::string>{"click1", "click2", "click3"}));
    EXPECT_EQ(settings.win, "win");
    // The first entry spells out std::pair so that the compiler can work out the element type; the
    // plain braces after it are then read as pairs as well.
    for (const auto& [clip, name] : {std::pair{"click1", "click1.wav"},
                                     {"click2", "click2.wav"},
                                     {"click3", "click3.wav"},
                                     {"win", "win.ogg"},
                                     {"music", "music.ogg"}}) {
        const auto* file = engine_->audio().clip_file(clip);
        ASSERT_NE(file, nullptr) << clip;
        // Clips are named without their extension, and the files come from the generated folder,
        // not the data folder.
        EXPECT_EQ(*file, options_.generated_folder / "sounds" / name);
    }
    EXPECT_EQ(settings.sonsOpen, "ui/sound-on");
    EXPECT_EQ(settings.sonsMute, "ui/sound-off");
    EXPECT_EQ(settings.musiqueOpen, "ui/music-on");
    EXPECT_EQ(settings.musiqueMute, "ui/music-off");

    const XmlReader& texts = scene.xmlReader;
    // The reader holds the whole text of the language file, unchanged, so even a converted line
    // ending would fail here.
    EXPECT_EQ(texts.dictionary, SmallLanguageFile());
    // Listed in the order of the language ids, 0 to 5, to line up with the expected names.
    const std::string flags[] = {texts.imageFra, texts.imageEng, texts.imageEsp,
                                 texts.imageAll, texts.imageIta, texts.imagePor};
    const char* expected[] = {"ui/flag-fr", "ui/flag-en", "ui/flag-es", "ui/flag-de", "ui/flag-it", "ui/flag-pt"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(flags[i], expected[i]);
    // With equal colours the player could not tell which language is chosen.
    EXPECT_NE(texts.colorSelect, texts.colorNoSelect);
}

}   // namespace
}   // namespace emblem::testing
