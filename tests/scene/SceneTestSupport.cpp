/*
 * Supplies the scene tests with a node lookup by path, a small valid language file and a fixture
 * that builds a scene from its own inputs. The fixture's constructor writes the catalogue and
 * language file into a temporary folder and points options_ at them; a test may then change either
 * before calling Build(). Each build gets a new engine with empty saved values, and the scene must
 * always be destroyed before the engine it was built on.
 */
#include "tests/scene/SceneTestSupport.h"

#include <fstream>

namespace emblem::testing {

// Goes down one name at a time: "A/B" finds A, then B inside it. An empty path gives the starting
// node, and a missing name gives null.
engine::ui::Node* FindPath(engine::ui::Node& from, std::string_view path) {
    engine::ui::Node* node = &from;
    while (node && !path.empty()) {
        const std::size_t slash = path.find('/');
        node = node->find_child(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return node;
}

std::string SmallLanguageFile() {
    static constexpr const char* kKeys[] = {"langues",    "parametre", "langueActu", "musique", "sons",
                                            "autresJeux", "jouer",     "modes",      "niveau",  "joueurs",
                                            "count",      "trouvez",   "countNiv",   "series",  "drapeaux",
                                            "jeuxMob",    "films",     "jeux",       "credits", "regleConf"};
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<languages>\n";
    for (int id = 0; id < 6; ++id) {
        text += "  <language>\n";
        for (const char* key : kKeys) {
            // The id makes each text unique, as in "jouer-0" and "jouer-5", so a test can tell
            // which language a text came from.
            const std::string value = std::string(key) + "-" + std::to_string(id);
            text += "    <" + std::string(key) + ">" + value + "</" + key + ">\n";
        }
        text += "  </language>\n";
    }
    return text + "</languages>\n";
}

void WriteFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps line endings as written on every platform, so the file matches its source
    // text exactly.
    std::ofstream(file, std::ios::binary) << text;
}

OwnSceneTest::OwnSceneTest() {
    catalogue_ = WriteFixtureCatalogue(temp_.path() / "catalogue");
    options_.catalogue = catalogue_.file;
    options_.language_file = temp_.path() / "languages.xml";
    WriteFile(options_.language_file, SmallLanguageFile());
    options_.data_folder = EMBLEM_DATA_DIR;
    options_.generated_folder = EMBLEM_GENERATED_DATA_DIR;
}

OwnSceneTest::~OwnSceneTest() {
    // The scene goes first, because it was built on the engine and may still use it while being
    // destroyed.
    built_.reset();
    engine_.reset();
}

engine::Result<std::unique_ptr<Scene>>& OwnSceneTest::Build() {
    // Clears the earlier scene before its engine is replaced on the next line. References from a
    // previous Build() are invalid from here on.
    built_.reset();
    engine_ = std::make_unique<engine::Engine>(std::make_unique<engine::MemoryPrefs>());
    built_ = std::make_unique<engine::Result<std::unique_ptr<Scene>>>(Scene::try_build(*engine_, options_));
    return *built_;
}

}   // namespace emblem::testing
