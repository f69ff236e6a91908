// The slides file: what a trigger plays, and how a broken file is refused.
#include <regex>

#include "scene/Slides.h"
#include "tests/scene/SceneTestSupport.h"

namespace emblem::testing {
namespace {

// A complete slides document; `replace` swaps the slide of one trigger for other markup.
std::string SlidesText(const std::string& trigger = {}, const std::string& replacement = {}) {
    // With the default arguments no name equals the empty trigger, so the document holds one plain
    // slide for each trigger, in the order of kSlideTriggers.
    std::string text = "<slides>\n";
    for (std::string_view name : kSlideTriggers) {
        if (name == trigger) {
            // The replacement keeps the place of the slide it replaces, so slide numbers in error
            // messages stay predictable. An empty replacement leaves the trigger without a slide.
            text += replacement + "\n";
            continue;
        }
        text += "  <slide trigger=\"" + std::string(name) + "\" from-x=\"0\" to-x=\"1080\"/>\n";
    }
    return text + "</slides>\n";
}

TEST(SlidesTest, OptionalAttributesTakeTheirDefaults) {
    // Only the required attributes are given, so the values checked below for y, duration and
    // easing come from the parser.
    auto slides = TryParseSlides(SlidesText("QM", R"(<slide trigger="QM" from-x="0" to-x="-1080"/>)"), "test");
    ASSERT_TRUE(slides) << slides.error();
    const engine::anim::Clip& clip = slides.value().at("QM");
    EXPECT_EQ(clip.from_x, 0);
    EXPECT_EQ(clip.to_x, -1080);
    EXPECT_EQ(clip.from_y, 0);
    EXPECT_EQ(clip.to_y, 0);
    EXPECT_FLOAT_EQ(clip.duration, 0.3f);
    EXPECT_EQ(clip.easing, engine::anim::Easing::EaseOut);
}

TEST(SlidesTest, BrokenSlidesAreRefusedSayingWhereAndWhy) {
    // Replacing "EM" changes the second slide, which is why the patterns say "slide 2". Putting a
    // "QM" slide there repeats the trigger of slide 1.
    const struct {
        std::string text;
        const char* pattern;
    } cases[] = {
        {"<slides>\n<slide trigger=\"QM\"\n</slides>", R"(^slides file test: 3:\d+: )"},
        {SlidesText("EM", R"(<slide from-x="0" to-x="1"/>)"), R"(slide 2: attribute "trigger" is missing)"},
        {SlidesText("EM", R"(<slide trigger="EM" from-x="0"/>)"), R"(slide 2 \("EM"\): attribute "to-x" is missing)"},
        {SlidesText("EM", R"(<slide trigger="EM" from-x="left" to-x="0"/>)"),
         R"("EM"\): from-x "left" is not a number)"},
        {SlidesText("EM", R"(<slide trigger="EM" from-x="0" to-x="0" duration="-1"/>)"),
         R"(duration must not be negative)"},
        {SlidesText("EM", R"(<slide trigger="EM" from-x="0" to-x="0" easing="bouncy"/>)"), R"(easing "bouncy" is not)"},
        {SlidesText("EM", R"(<slide trigger="QM" from-x="0" to-x="0"/>)"), R"(slide 2 \("QM"\): a second slide)"},
        {SlidesText("QG", ""), R"(no slide for the trigger "QG")"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.pattern);
        auto slides = TryParseSlides(entry.text, "test");
        // Fatal, because error() is read next and only a refused document has one.
        ASSERT_FALSE(slides);
        EXPECT_TRUE(std::regex_search(slides.error(), std::regex(entry.pattern))) << slides.error();
        EXPECT_TRUE(slides.error().starts_with("slides file test: ")) << slides.error();
    }
}

TEST(SlidesTest, TheGamesSlidesPairEachExitWithItsReturn) {
    // Reads the game's real data file, so an edit to slides.xml that breaks a pair fails here.
    auto slides = TryLoadSlides(std::filesystem::path(EMBLEM_DATA_DIR) / "slides.xml");
    ASSERT_TRUE(slides) << slides.error();
    // A screen leaves from view to one side and comes back from that same side.
    const struct {
        const char* leave;
        const char* back;
        float side;
    } pairs[] = {
        {"QM", "EM", -kCanvasWidth},    {"QCCD", "ECCD", kCanvasWidth},  {"QCCG", "ECCG", -kCanvasWidth},
        {"QCLD", "ECLD", kCanvasWidth}, {"QCLG", "ECLG", -kCanvasWidth}, {"QG", "EG", kCanvasWidth},
    };
    // For example, "QM" must run from 0 to -kCanvasWidth and "EM" from -kCanvasWidth back to 0.
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.leave);
        const auto& leave = slides.value().at(pair.leave);
        const auto& back = slides.value().at(pair.back);
        EXPECT_EQ(leave.from_x, 0);
        EXPECT_EQ(leave.to_x, pair.side);
        EXPECT_EQ(back.from_x, pair.side);
        EXPECT_EQ(back.to_x, 0);
        for (const auto* clip : {&leave, &back}) {
            // Both bounds are exclusive; the default of 0.3 lies between them, so a slide may
            // leave its duration out.
            EXPECT_GT(clip->duration, 0.1f);
            EXPECT_LT(clip->duration, 0.6f);
            EXPECT_EQ(clip->from_y, 0);
            EXPECT_EQ(clip->to_y, 0);
        }
    }
}

}   // namespace
}   // namespace emblem::testing
