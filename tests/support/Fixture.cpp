/*
 * Writes a complete game catalogue to a temporary folder and runs the game's scene on it. The
 * catalogue's names, colours and thresholds are computed from category, level and index, so a test
 * can work out what it should see instead of reading the files back. Its pictures are PNG files
 * put together byte by byte. SceneTest's constructor writes the catalogue, and Start() then builds
 * an engine and a scene on it. The helpers for frames, taps and logs work on that pair, so they
 * need a Start() first.
 */
#include "tests/support/Fixture.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

#include "engine/picture_header.h"

#ifndef EMBLEM_DATA_DIR
#error "EMBLEM_DATA_DIR must be defined"
#endif
#ifndef EMBLEM_GENERATED_DATA_DIR
#error "EMBLEM_GENERATED_DATA_DIR must be defined"
#endif

namespace emblem::testing {
namespace {

// PNG stores its numbers with the highest byte first: 8 becomes 00 00 00 08. The cast keeps the
// low byte of each shifted value.
void PutBigEndian(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// The length counts the data alone, while the checksum covers the four type letters and the data.
// That is why the two are joined in `typed` before the sum is taken.
void PutChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::vector<unsigned char> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBigEndian(out, engine::picture::crc32(typed));
}

constexpr const char* kLevelOneNames[10] = {
    "ACME",
    "BRAVO",
    "AB CD",
    "ABCDEFGHIJ",
    "ABCDEFGHIJK",
    "ABCDEFGH",
    "ABCDEFGHI",
    "ABCDEFGHIJKLMNOP",
    "ABCDEFGHIJKLMNOPQ",
    "A B C D E F G",
};

// The letters of the name in order, then fillers up to 21 tokens, separated by blanks. "ACME"
// gives "A C M E Z Y X ..." with 17 fillers, which start again at Z after ten.
std::string PoolFor(const std::string& name) {
    std::vector<std::string> tokens;
    for (char c : name)
        if (c != ' ') tokens.emplace_back(1, c);
    static constexpr char kFillers[] = "ZYXWVUTSRQ";
    for (int i = 0; tokens.size() < 21; ++i) tokens.emplace_back(1, kFillers[i % 10]);
    std::string pool;
    for (const auto& t : tokens) pool += (pool.empty() ? "" : " ") + t;
    return pool;
}

}   // namespace

// Red depends on the level, green on the index and blue on the category, so no two logos of the
// catalogue share a colour. Classic level 1, index 0 is (53, 30, 20). Blue is 20 or 220, so a
// found picture can't be taken for the grey locked one.
Rgb FixtureColour(bool modes, int levelNumber, int index, bool locked) {
    if (locked) return {128, 128, 128};
    return {(levelNumber * 23) % 200 + 30, (index * 11) % 200 + 30, modes ? 220 : 20};
}

std::filesystem::path WriteOfflineSettings(const std::filesystem::path& folder) {
    const auto file = folder / "offline.json";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when its path is returned. The folder must already exist.
    std::ofstream(file) << "{\"online\": false}\n";
    return file;
}

void WriteTinyPng(const std::filesystem::path& file, Rgb colour) {
    constexpr std::uint32_t kSize = 8;
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    PutBigEndian(header, kSize);
    PutBigEndian(header, kSize);
    header.insert(header.end(), {8, 2, 0, 0, 0});   // 8-bit RGB
    PutChunk(png, "IHDR", header);

    // Raw scanlines (filter byte 0), stored in one uncompressed deflate block.
    std::vector<unsigned char> raw;
    for (std::uint32_t y = 0; y < kSize; ++y) {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < kSize; ++x)
            raw.insert(raw.end(), {static_cast<unsigned char>(colour.r), static_cast<unsigned char>(colour.g),
                                   static_cast<unsigned char>(colour.b)});
    }
    // The first two bytes are the zlib header. The third opens a deflate block that is both the
    // last one and stored without compression.
    std::vector<unsigned char> zlib = {0x78, 0x01, 0x01};
    // Eight rows of 1 + 8 * 3 bytes make 200, well within the 16 bits a stored block has for its
    // length. The length goes in low byte first, followed by its complement: C8 00 37 FF.
    const auto length = static_cast<std::uint16_t>(raw.size());
    zlib.insert(zlib.end(),
                {static_cast<unsigned char>(length & 0xFF), static_cast<unsigned char>(length >> 8),
                 static_cast<unsigned char>(~length & 0xFF), static_cast<unsigned char>((~length >> 8) & 0xFF)});
    zlib.insert(zlib.end(), raw.begin(), raw.end());
    // Adler-32, which closes a zlib stream. It runs over the raw scanlines, not over the block
    // header in front of them, and unlike the stored length it is written high byte first.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(zlib, (b << 16) | a);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", {});

    // Binary mode keeps the line-feed bytes in the signature and the data as they are on every
    // platform.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

std::string FixtureName(bool modes, int levelNumber, int index) {
    if (levelNumber == 1 && index < 10) return kLevelOneNames[index];
    // Short generated names, distinct per level and index: e.g. "KBM" or "MCA".
    std::string name(1, modes ? 'M' : 'K');
    // Levels 1 to 10 give B to K and indexes 0 to 19 give A to T, so the generated names stay
    // within capital letters.
    name += static_cast<char>('A' + levelNumber);
    name += static_cast<char>('A' + index);
    return name;
}

// Makes 10 classic and 5 special levels of 20 logos, each with two pictures: 600 small files.
// Picture paths go into the JSON relative to `folder`.
FixtureCatalogue WriteFixtureCatalogue(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "pictures");
    nlohmann::json root;
    for (bool modes : {false, true}) {
        const int levels = modes ? 5 : 10;
        nlohmann::json list = nlohmann::json::array();
        for (int level = 1; level <= levels; ++level) {
            nlohmann::json logos = nlohmann::json::array();
            for (int index = 0; index < 20; ++index) {
                const std::string stem =
                    std::string(modes ? "m" : "c") + std::to_string(level) + "-" + std::to_string(index);
                const std::string unlock = "pictures/" + stem + ".png";
                const std::string lock = "pictures/" + stem + "-lock.png";
                WriteTinyPng(folder / unlock, FixtureColour(modes, level, index, false));
                WriteTinyPng(folder / lock, FixtureColour(modes, level, index, true));
                const std::string name = FixtureName(modes, level, index);
                logos.push_back({{"name", name}, {"letters", PoolFor(name)}, {"unlock", unlock}, {"lock", lock}});
            }
            // Level 1 is open from the start with threshold 0. The last classic level needs 9 * 3
            // = 27 and the last special one 4 * 2 = 8.
            const int threshold = (level - 1) * (modes ? 2 : 3);
            const std::string colour = modes ? "#3366CC" : "#33AA55";
            list.push_back({{"threshold", threshold}, {"colour", colour}, {"logos", logos}});
        }
        root[modes ? "modes" : "classic"]["levels"] = list;
    }
    FixtureCatalogue out{folder / "catalogue.json", folder};
    std::ofstream(out.file) << root.dump(1);
    return out;
}

TempFolder::TempFolder() {
    // The counter separates folders made by one process, and the random number separates test
    // processes that run side by side.
    static std::atomic<int> counter{0};
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() /
            ("emblem-test-" + std::to_string(seed()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    // With an error code the removal reports failure instead of throwing, which would end the
    // program from inside a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

SceneTest::SceneTest() { catalogue_ = WriteFixtureCatalogue(temp_.path() / "catalogue"); }

SceneTest::~SceneTest() {
    // The scene's objects go before the engine that runs them.
    scene_.reset();
    engine_.reset();
}

// Resetting an empty pointer does nothing, so this may run before the first Start() or twice in a
// row.
void SceneTest::Stop() {
    scene_.reset();
    engine_.reset();
}

void SceneTest::Start(std::unique_ptr<engine::Prefs> prefs) {
    // A test may start again to play a second launch. The old pair goes first, while the temporary
    // folder, with its "user" data, stays.
    Stop();
    engine_ = std::make_unique<engine::Engine>(prefs ? std::move(prefs) : std::make_unique<engine::MemoryPrefs>());
    // A fixed seed makes random choices come out the same in each run.
    engine_->device().seed_random(7);
    engine_->device().set_data_folder(temp_.path() / "user");
    BeforeBuild();
    SceneOptions options;
    options.catalogue = catalogue_.file;
    options.language_file = std::filesystem::path(EMBLEM_DATA_DIR) / "languages.xml";
    options.data_folder = EMBLEM_DATA_DIR;
    options.generated_folder = EMBLEM_GENERATED_DATA_DIR;
    auto built = Scene::try_build(*engine_, options);
    if (!built) {
        // This failure does not end the test. It leaves the engine in place without a scene, and
        // BeforeStart() is not called.
        ADD_FAILURE() << "the scene did not build: " << built.error();
        return;
    }
    scene_ = built.release();
    BeforeStart();
    engine_->start();
}

void SceneTest::Frames(int count) {
    for (int i = 0; i < count; ++i) engine_->run_frame(engine::Engine::kVirtualFrame);
}

void SceneTest::Back() {
    engine_->device().release_back_key();
    Frames(1);
}

engine::ui::TapResult SceneTest::Tap(const engine::ui::NodeRef& node) {
    if (!node) {
        ADD_FAILURE() << "tap on no object";
        return engine::ui::TapResult::Ignored;
    }
    auto result = engine::ui::tap(*node);
    // A tap runs no frame, so the objects it destroyed are collected here. A test can check right
    // after the tap that they are gone.
    engine::ui::collect_destroyed();
    return result;
}

engine::ui::TapResult SceneTest::TapChild(const engine::ui::NodeRef& container, const std::string& name) {
    engine::ui::Node* child = container ? container->find_child(name) : nullptr;
    if (!child) {
        ADD_FAILURE() << "no child named " << name;
        return engine::ui::TapResult::Ignored;
    }
    return Tap(child->ref());
}

std::string SceneTest::TextOf(const engine::ui::NodeRef& node) {
    if (!node) return "";
    auto* text = node->first_text();
    return text ? text->text : "";
}

std::vector<engine::LogLine> SceneTest::TakeLog() { return engine_->log().take_unread(); }

std::vector<std::string> SceneTest::TakeTriggers() { return engine_->animators().take_fired(); }

}   // namespace emblem::testing
