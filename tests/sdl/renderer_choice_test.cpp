// Which SDL renderer draws the window: the command line, then EMBLEM_RENDERER, then what the
// display offers.
#include <gtest/gtest.h>

#include "engine/sdl/renderer_choice.h"

namespace {

using engine::sdl::DisplayFacts;
using engine::sdl::RendererKind;

// A kind named on the command line wins over the variable, a variable naming a kind wins over the
// display, and the display settles the rest. The reason text is checked along with the kind,
// because it tells the user which of the three decided.
TEST(RendererChoice, TheCommandLineThenTheVariableThenTheDisplayDecide) {
    const DisplayFacts gpu{"x11", false, true, "the X11 display offers DRI3"};
    const DisplayFacts xvfb{"x11", false, false, "the X11 display offers no GPU"};
    const DisplayFacts nowhere{"dummy", true, false, ""};
    struct Case {
        RendererKind asked;
        const char* variable;
        DisplayFacts display;
        RendererKind chosen;
        const char* reason_has;
    };
    // "auto" and an unknown word both fall through to the display, but the unknown word is quoted
    // in the reason instead of being dropped silently. The last two rows set the variable against
    // the command line to show that it loses.
    const Case cases[] = {
        {RendererKind::Automatic, "", gpu, RendererKind::Gpu, "DRI3"},
        {RendererKind::Automatic, "", xvfb, RendererKind::Software, "no GPU"},
        {RendererKind::Automatic, "", nowhere, RendererKind::Software, "draws nowhere"},
        {RendererKind::Automatic, "software", gpu, RendererKind::Software, "EMBLEM_RENDERER=software"},
        {RendererKind::Automatic, "gpu", xvfb, RendererKind::Gpu, "EMBLEM_RENDERER=gpu"},
        {RendererKind::Automatic, "auto", xvfb, RendererKind::Software, "no GPU"},
        {RendererKind::Automatic, "fast", gpu, RendererKind::Gpu, "EMBLEM_RENDERER=fast is not auto, gpu or software"},
        {RendererKind::Software, "gpu", gpu, RendererKind::Software, "--renderer software"},
        {RendererKind::Gpu, "software", nowhere, RendererKind::Gpu, "--renderer gpu"},
    };
    for (const Case& c : cases) {
        const auto choice = engine::sdl::choose_renderer(c.asked, c.variable, c.display);
        EXPECT_EQ(choice.kind, c.chosen) << c.variable << " / " << c.display.why;
        // Looking for a fragment leaves the wording around it free to change.
        EXPECT_NE(choice.reason.find(c.reason_has), std::string::npos) << choice.reason;
    }
}

TEST(RendererChoice, NamesParseBackAndNothingElseDoes) {
    for (RendererKind kind : {RendererKind::Automatic, RendererKind::Gpu, RendererKind::Software})
        EXPECT_EQ(engine::sdl::parse_renderer_kind(engine::sdl::renderer_kind_name(kind)), kind);
    // Matching is exact: a different case, another word or a prefix is rejected, and so is the
    // empty string.
    for (const char* wrong : {"", "GPU", "opengl", "soft"})
        EXPECT_FALSE(engine::sdl::parse_renderer_kind(wrong)) << wrong;
}

}   // namespace
