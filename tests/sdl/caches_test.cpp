// What the renderer keeps between frames: texts in their drawn colour, caches within their
// budget, one open file per font, fallback fonts for missing letters, and placeholders for
// pictures it cannot use.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/picture_header.h"
#include "fonts.h"
#include "tests/sdl/renderer_fixture.h"

namespace emblem::testing {
namespace {

// Draws small scenes, then reads back pixels, the cache counters and the engine's log to see what
// the renderer kept, dropped or refused. Positions are in canvas units of 1080 x 1920, while the
// renderer is opened at 540 x 960, so two units make one pixel. A repeated draw of an unchanged
// tree may be skipped, which is why some tests force it with Redraw::Always. The font tests use
// the font store directly, without a renderer.
constexpr Rgba kPlaceholder{216, 210, 202, 255};

// Steps by two units, one pixel at the size these tests open, and wants an exact match. Blended
// pixels at the edge of a letter do not count, so the text must be large enough to have solid
// ones.
bool HasPixel(Renderer& renderer, const Rect& area, Rgba colour) {
    for (float x = area.x; x < area.x + area.width; x += 2)
        for (float y = area.y; y < area.y + area.height; y += 2)
            if (renderer.pixel_at(x, y) == colour) return true;
    return false;
}

TEST_F(RendererTest, ATextRecolouredIsDrawnInItsNewColour) {
    Open(540, 960);
    Add(root_, {0, 0, 1080, 1920}, kPaper);
    Node& text = Text(root_, {100, 100, 880, 160}, "Level 1", 120, {0, 0, 1, 1});
    renderer_->draw(root_);
    // Fatal, because it proves that the blue can be found at all; without it the later check that
    // no blue is left would say nothing.
    ASSERT_TRUE(HasPixel(*renderer_, text.rect, {0, 0, 255, 255}));
    text.text->color = {1, 0, 0, 1};
    renderer_->draw(root_);
    EXPECT_TRUE(HasPixel(*renderer_, text.rect, {255, 0, 0, 255}));
    EXPECT_FALSE(HasPixel(*renderer_, text.rect, {0, 0, 255, 255}));
    text.text->color = {0, 0, 1, 1};   // back: the cached texture, still right
    renderer_->draw(root_);
    EXPECT_TRUE(HasPixel(*renderer_, text.rect, {0, 0, 255, 255}));
}

TEST_F(RendererTest, TheCachesStayWithinTheirBudgetAndStillDrawWhatIsAsked) {
    auto options = Options();
    // 256, 64 and 16 KiB; the last two are the limits for texts and shapes checked after each
    // frame, for example 64 << 10 = 65536 bytes.
    options.cache_budget = {256 << 10, 64 << 10, 16 << 10};
    Open(540, 960, options);
    Add(root_, {0, 0, 1080, 1920}, kPaper);
    Node& tile = Add(root_, {100, 600, 400, 400}, {0, 0, 0, 1}, "", 40);
    Node& text = Text(root_, {100, 100, 880, 160}, "", 100, {0, 0, 1, 1});
    for (int i = 0; i < 40; ++i) {
        // Each frame asks for a text not drawn before, so the cache must drop older ones to stay
        // within its limit.
        text.text->text = "Level " + std::to_string(i);
        tile.image->color = {static_cast<float>(i) / 40, 0, 0, 1};   // a new corner colour each time
        renderer_->draw(root_);
        const auto figures = renderer_->cache_figures();
        EXPECT_LE(figures.text_bytes, std::size_t{64 << 10}) << "frame " << i;
        EXPECT_LE(figures.shape_bytes, std::size_t{16 << 10}) << "frame " << i;
    }
    // Shows that the limits were really reached; otherwise the checks in the loop could pass with
    // caches that never filled.
    EXPECT_GT(renderer_->cache_figures().evictions, 0u);
    EXPECT_TRUE(HasPixel(*renderer_, text.rect, {0, 0, 255, 255}));
}

TEST_F(RendererTest, WhatAFrameDrawsStaysCachedEvenBeyondTheBudget) {
    auto options = Options();
    options.cache_budget.picture_bytes = 64 << 10;   // less than one frame's four pictures
    Open(540, 960, options);
    const auto file = temp_.path() / "logo.png";
    WriteTinyPng(file, {40, 160, 90});
    engine_.sprites().add("logo", file);
    // The four share one sprite but differ in the last argument, 0 to 3, so the frame needs four
    // cached pictures and not one.
    for (int i = 0; i < 4; ++i)
        Add(root_, {static_cast<float>(i) * 250, 100, 200, 200}, {1, 1, 1, 1}, "logo", static_cast<float>(i));
    renderer_->draw(root_);
    const auto first = renderer_->cache_figures();
    // The tree has not changed, so the draw is forced; a plain one could be skipped and would test
    // nothing.
    for (int frame = 0; frame < 3; ++frame) renderer_->draw(root_, Renderer::Redraw::Always);
    EXPECT_EQ(renderer_->cache_figures().evictions, first.evictions) << "a frame dropped what it needed";
    EXPECT_EQ(renderer_->cache_figures().entries, first.entries);
    // Confirms that the frame went over its budget, without which the equal counters above would
    // prove little.
    EXPECT_GT(first.picture_bytes, std::size_t{64 << 10});

    root_.children()[0]->active = false;   // no longer drawn: may go now
    renderer_->draw(root_);
    renderer_->draw(root_);
    // A new size needs a new entry, and making room for it may now cost the picture that is no
    // longer drawn.
    Add(root_, {0, 500, 300, 300}, {1, 1, 1, 1}, "logo");
    renderer_->draw(root_);
    EXPECT_GT(renderer_->cache_figures().evictions, first.evictions);
}

TEST_F(RendererTest, TextsOfEverySizeShareOneOpenFontPerWeight) {
    Open(540, 960);
    Node& text = Text(root_, {0, 100, 1080, 400}, "Niveau", 20, {0, 0, 0, 1});
    // Sixty sizes from 20 to 197. The odd step makes them alternate between even and odd, so the
    // weight changes on each pass.
    for (int size = 20; size < 200; size += 3) {
        text.text->size = static_cast<float>(size);
        text.text->weight = size % 2 ? engine::ui::Text::Weight::Bold : engine::ui::Text::Weight::Regular;
        renderer_->draw(root_);
    }
    // One for Regular and one for Bold: a new size must reuse the open font instead of opening the
    // file again.
    EXPECT_EQ(renderer_->cache_figures().open_fonts, 2);
}

class FallbackFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        fallbacks_ = engine::sdl::system_fallback_fonts();
        // Skips before TTF_Init, so nothing has been started that TearDown would need to undo.
        if (fallbacks_.empty()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
        ASSERT_EQ(TTF_Init(), 0);
        fonts_ =
            std::make_unique<engine::sdl::detail::Fonts>(std::filesystem::path(EMBLEM_DATA_DIR) / "fonts", fallbacks_);
        ASSERT_TRUE(fonts_->try_open());
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp. Without fonts_ the library was not started
        // successfully, so there is nothing to shut down.
        if (!fonts_) return;
        // The fonts must go before TTF_Quit, as a font may not be closed once the library has shut
        // down.
        fonts_.reset();
        TTF_Quit();
    }

    std::vector<engine::sdl::FontFiles> fallbacks_;
    std::unique_ptr<engine::sdl::detail::Fonts> fonts_;
};

TEST_F(FallbackFontTest, LettersTheGameFontLacksAreSetInAFallbackInRunsOfOneFontEach) {
    using engine::ui::Text;
    EXPECT_TRUE(fonts_->covers("Trouvez 13 logos de plus", Text::Weight::Regular));
    EXPECT_FALSE(fonts_->covers("\xF0\x9F\x98\x80", Text::Weight::Regular));   // U+1F600
    EXPECT_EQ(fonts_->open_count(), 2) << "a fallback is opened only when a letter needs it";

    TTF_Font* game = fonts_->primary(Text::Weight::Regular, 40);
    // "Go 😀 שלום עולם!": the emoji and the Hebrew words (with the blank between them) in the
    // fallback, the Hebrew right to left.
    const auto runs =
        fonts_->runs("Go \xF0\x9F\x98\x80 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D!",
                     Text::Weight::Regular, 40);
    // One run in the game font and two in a fallback. The emoji and the Hebrew are split although
    // both need a fallback, because their directions differ.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "Go ");
    EXPECT_EQ(runs[0].font, game);
    EXPECT_NE(runs[1].font, game);
    EXPECT_FALSE(runs[1].right_to_left);
    EXPECT_NE(runs[2].font, game);
    EXPECT_TRUE(runs[2].right_to_left);
    // The text stays in reading order, not reversed; the flag alone tells the direction. The
    // closing "!" stays with the Hebrew instead of forming a run of its own.
    EXPECT_EQ(runs[2].text, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D!");
    // The two weights of the game font plus one fallback, which served both the emoji and the
    // Hebrew.
    EXPECT_EQ(fonts_->open_count(), 3);
}

TEST_F(FallbackFontTest, MalformedTextIsReadAsReplacementCharactersWithoutRunningPastItsEnd) {
    const std::string text = "A\xC3";   // a two-byte letter cut in half
    // next_code_point moves the offset on by what it read: 0 to 1 for the A, then 1 to 2 for the
    // half letter, which is the end of the text.
    std::size_t offset = 0;
    EXPECT_EQ(engine::sdl::detail::next_code_point(text, offset), U'A');
    EXPECT_EQ(engine::sdl::detail::next_code_point(text, offset), U'\uFFFD');
    EXPECT_EQ(offset, text.size());
    EXPECT_FALSE(fonts_->runs(text, engine::ui::Text::Weight::Regular, 30).empty());
}

TEST_F(RendererTest, AHebrewWordIsDrawnInLettersNotInTheEmptyBoxesOfTheGameFont) {
    if (engine::sdl::system_fallback_fonts().empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
    const std::string word = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    // Draws the same word with the given fallbacks and returns one row of pixels, so two font
    // setups can be compared.
    auto draw = [&](std::vector<engine::sdl::FontFiles> fallbacks) {
        auto options = Options();
        options.fallback_fonts = std::move(fallbacks);
        Open(540, 960, options);
        Add(root_, {0, 0, 1080, 1920}, kPaper);
        Text(root_, {0, 100, 1080, 300}, word, 200, {0, 0, 0, 1});
        renderer_->draw(root_);
        std::vector<Rgba> row;
        // The box runs from 100 to 400, so y = 250 crosses its middle.
        for (float x = 0; x < 1080; x += 2) row.push_back(renderer_->pixel_at(x, 250));
        // Empties the tree before the next call; otherwise the second picture would still contain
        // the first one's nodes.
        root_.children().empty() ? void() : engine::ui::destroy_children(root_);
        engine::ui::collect_destroyed();
        return row;
    };
    const auto with_letters = draw(engine::sdl::system_fallback_fonts());
    // A font file that does not exist leaves the game font alone with the word, so its empty boxes
    // are drawn.
    const auto with_boxes = draw({{temp_.path() / "no-such-font.ttf", {}}});
    EXPECT_NE(with_letters, with_boxes);
}

TEST_F(RendererTest, APictureThatCannotBeUsedIsDrawnAsAPlaceholderAndReportedOnce) {
    Open(540, 960);
    const auto folder = temp_.path();
    // 20000 x 20000 in its header, a few bytes of data: refused before any decoding.
    std::vector<unsigned char> huge = {0x89, 'P', 'N', 'G',  '\r', '\n', 0x1A, '\n', 0,    0, 0, 13, 'I', 'H', 'D',
                                       'R',  0,   0,   0x4E, 0x20, 0,    0,    0x4E, 0x20, 8, 6, 0,  0,   0};
    // The checksum of a PNG chunk covers its type and data but not its length, so it starts after
    // the 8 bytes of signature and 4 of length.
    const std::uint32_t crc = engine::picture::crc32(std::span(huge).subspan(12));
    // Appends the checksum with its highest byte first, as PNG stores numbers; 0x4E20 in the
    // header above is 20000 in the same order.
    for (int shift = 24; shift >= 0; shift -= 8) huge.push_back(static_cast<unsigned char>(crc >> shift));
    std::ofstream(folder / "huge.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(huge.data()), static_cast<std::streamsize>(huge.size()));
    WriteTinyPng(folder / "whole.png", {10, 20, 30});
    {
        std::ifstream in(folder / "whole.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Half the bytes keep the PNG signature, so the file is recognised as a picture and fails
        // only when decoded.
        std::ofstream(folder / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    std::ofstream(folder / "text.png") << "not a picture";
    struct Case {
        const char* sprite;
        const char* file;   // nullptr: a sprite name without a file
        const char* said;
    };
    // "gone.png" is registered but not written, while "unnamed" is not registered at all; the two
    // must be reported differently.
    const Case cases[] = {{"huge", "huge.png", "larger than the game can use"},
                          {"cut", "cut.png", "cannot be decoded"},
                          {"text", "text.png", "is not a PNG or JPEG picture"},
                          {"nowhere", "gone.png", "cannot be read"},
                          {"unnamed", nullptr, "has no picture file"}};
    Add(root_, {0, 0, 1080, 1920}, kPaper);
    float x = 20;
    for (const Case& c : cases) {
        if (c.file) engine_.sprites().add(c.sprite, folder / c.file);
        Add(root_, {x, 300, 200, 200}, {1, 1, 1, 1}, c.sprite);
        x += 210;
    }
    renderer_->draw(root_);
    // Forced, so the broken pictures are really asked for again and a second report would show.
    renderer_->draw(root_, Renderer::Redraw::Always);
    root_.children()[1]->rect.width = 180;   // another size: still no second report
    renderer_->draw(root_);

    const auto lines = engine_.log().take_unread();
    x = 20;
    for (const Case& c : cases) {
        // Searches 180 units, since the first tile was narrowed to that width; the next tile
        // starts 210 further on.
        EXPECT_TRUE(HasPixel(*renderer_, {x, 300, 180, 200}, kPlaceholder)) << c.sprite;
        int reports = 0;
        for (const auto& line : lines) {
            // The quotes are part of the search, so a line counts only when it names this sprite
            // as a whole.
            if (line.text.find(std::string("\"") + c.sprite + "\"") == std::string::npos) continue;
            ++reports;
            EXPECT_EQ(line.level, engine::LogLevel::Warning);
            EXPECT_NE(line.text.find(c.said), std::string::npos) << line.text;
        }
        EXPECT_EQ(reports, 1) << c.sprite;
        x += 210;
    }
}

TEST_F(RendererTest, ADownloadedPictureTooLargeIsAPlaceholderUntilAUsableOneReplacesIt) {
    Open(540, 960);
    std::string huge = {'\x89', 'P', 'N', 'G',  '\r', '\n', '\x1A', '\n', 0,    0, 0, 13, 'I', 'H', 'D',
                        'R',    0,   0,   0x4E, 0x20, 0,    0,      0x4E, 0x20, 8, 6, 0,  0,   0};
    // Hands over the bytes themselves instead of a path, so the size limit is tried on a picture
    // held in memory.
    engine_.sprites().add_picture("ads/picture1", huge);
    Add(root_, {0, 0, 1080, 1920}, kPaper);
    Add(root_, {100, 100, 400, 400}, {1, 1, 1, 1}, "ads/picture1");
    renderer_->draw(root_);
    EXPECT_TRUE(HasPixel(*renderer_, {100, 100, 400, 400}, kPlaceholder));
    // Taking the lines also empties the unread log, so the last check sees only what the usable
    // picture causes.
    ASSERT_EQ(engine_.log().take_unread().size(), 1u);

    WriteTinyPng(temp_.path() / "good.png", {10, 200, 30});
    std::ifstream in(temp_.path() / "good.png", std::ios::binary);
    engine_.sprites().add_picture("ads/picture1", std::string((std::istreambuf_iterator<char>(in)), {}));
    EXPECT_TRUE(renderer_->draw(root_)) << "the same sprite name, another picture: not an unchanged frame";
    // The middle of the tile, which runs from 100 to 500 both ways, must show the new picture's
    // own colour and not the placeholder.
    EXPECT_EQ(renderer_->pixel_at(300, 300), (Rgba{10, 200, 30, 255}));
    EXPECT_TRUE(engine_.log().take_unread().empty());
}

}   // namespace
}   // namespace emblem::testing
