// Real pixels: small UI trees drawn off-screen with the software renderer.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/sdl/renderer_fixture.h"

namespace emblem::testing {
namespace {

// The scale is 1080 / 1920 = 0.5625, so the canvas is 607.5 pixels wide, rounded to 608, and (1080
// - 608) / 2 leaves 236 on each side.
TEST_F(RendererTest, ScalesTheCanvasIntoTheOutputWithItsBackgroundToTheEdges) {
    Open(1080, 1080);   // a square output: the portrait canvas is 608 wide in the middle
    Add(root_, {0, 0, 1080, 1920}, kPaper);
    Add(root_, {0, 0, 540, 960}, {1, 0, 0, 1});   // the top-left quarter of the canvas
    renderer_->draw(root_);

    EXPECT_EQ(renderer_->viewport().area, (engine::sdl::PixelRect{236, 0, 608, 1080}));
    // Canvas x -100 lies about 56 pixels left of the canvas edge at 236, so it is still a pixel of
    // the output.
    EXPECT_EQ(renderer_->pixel_at(-100, 500), kPaperPixel) << "left of the canvas";
    EXPECT_EQ(renderer_->pixel_at(270, 480), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(renderer_->pixel_at(810, 1440), kPaperPixel);

    // Without a background of its own, the spare sides are the letterbox colour.
    Node bare{"root"};
    // This quarter does not cover the canvas, so it must not be taken for a background and spread
    // to the sides.
    Add(bare, {0, 0, 540, 960}, {1, 0, 0, 1});
    renderer_->draw(bare);
    EXPECT_EQ(renderer_->pixel_at(-100, 500), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(renderer_->pixel_at(270, 480), (Rgba{255, 0, 0, 255}));
}

TEST_F(RendererTest, RoundedTilesLeaveTheirCornersToWhatIsBehind) {
    Open(540, 960);
    Add(root_, {0, 0, 1080, 1920}, kPaper);
    // With radius 80 the corner's circle is centred on (180, 180). The point (104, 104) is about
    // 107 away from it and stays paper, while (300, 104) lies between the two corners and is
    // filled.
    Add(root_, {100, 100, 400, 400}, {0, 0, 1, 1}, {}, 80);
    Add(root_, {600, 100, 400, 400}, {0, 0, 1, 0.5f}, {}, 80);
    renderer_->draw(root_);

    EXPECT_EQ(renderer_->pixel_at(104, 104), kPaperPixel);
    EXPECT_EQ(renderer_->pixel_at(300, 300), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(renderer_->pixel_at(300, 104), (Rgba{0, 0, 255, 255})) << "the straight edge is square";
    const Rgba half = renderer_->pixel_at(800, 300);
    // Half blue over paper: red is 255 / 2 = 127.5 and blue is (228 + 255) / 2 = 241.5. The
    // tolerance covers rounding in the blend.
    EXPECT_NEAR(half.r, 128, 2);
    EXPECT_NEAR(half.b, 241, 2);
}

TEST_F(RendererTest, APictureIsDrawnAtItsPlaceInItsOwnColourOrTinted) {
    Open(540, 960);
    const auto file = temp_.path() / "logo.png";
    WriteTinyPng(file, {40, 160, 90});
    engine_.sprites().add("pictures/logo.png", file);
    Add(root_, {0, 0, 1080, 1920}, kPaper);
    Add(root_, {100, 100, 220, 220}, {1, 1, 1, 1}, "pictures/logo.png");
    Add(root_, {400, 100, 220, 220}, {1, 1, 1, 0}, "pictures/logo.png");      // used: invisible
    Add(root_, {700, 100, 220, 220}, {1, 0.5f, 1, 1}, "pictures/logo.png");   // tinted
    renderer_->draw(root_);

    EXPECT_EQ(renderer_->pixel_at(110, 110), (Rgba{40, 160, 90, 255}));
    EXPECT_EQ(renderer_->pixel_at(310, 310), (Rgba{40, 160, 90, 255}));
    // The picture ends at 100 + 220 = 320, so 330 is just past its right edge.
    EXPECT_EQ(renderer_->pixel_at(330, 210), kPaperPixel) << "nothing beyond the picture's rect";
    EXPECT_EQ(renderer_->pixel_at(510, 210), kPaperPixel);
    // The tint multiplies each channel: green is 160 * 0.5 = 80, the others are unchanged.
    EXPECT_EQ(renderer_->pixel_at(810, 210), (Rgba{40, 80, 90, 255}));
}

TEST_F(RendererTest, APictureHeldInMemoryReplacesItsFileAndIsDrawnAgainWhenReplaced) {
    Open(540, 960);
    // Makes a PNG through a file and hands back its raw bytes, which is the form add_picture
    // takes.
    auto bytes_of = [&](const char* name, emblem::testing::Rgb colour) {
        const auto file = temp_.path() / name;
        emblem::testing::WriteTinyPng(file, colour);
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto stand_in = temp_.path() / "stand-in.png";
    emblem::testing::WriteTinyPng(stand_in, {200, 200, 200});
    engine_.sprites().add("pictures/logo.png", stand_in);
    Add(root_, {0, 0, 1080, 1920}, kPaper);
    Add(root_, {100, 100, 220, 220}, {1, 1, 1, 1}, "pictures/logo.png");
    renderer_->draw(root_);
    EXPECT_EQ(renderer_->pixel_at(210, 210), (Rgba{200, 200, 200, 255}));

    engine_.sprites().add_picture("pictures/logo.png", bytes_of("red.png", {220, 30, 30}));
    // The tree itself is the same as in the last draw, so the draw is forced instead of being left
    // to the check that skips unchanged frames.
    renderer_->draw(root_, Renderer::Redraw::Always);
    EXPECT_EQ(renderer_->pixel_at(210, 210), (Rgba{220, 30, 30, 255})) << "the picture that arrived";

    // The name is the same as before, so a texture cached under the name alone would still show
    // red here.
    engine_.sprites().add_picture("pictures/logo.png", bytes_of("blue.png", {30, 30, 220}));
    renderer_->draw(root_, Renderer::Redraw::Always);
    EXPECT_EQ(renderer_->pixel_at(210, 210), (Rgba{30, 30, 220, 255})) << "a newer version is decoded again";
}

TEST_F(RendererTest, EveryShippedSpriteDrawsSomething) {
    Open(540, 960);
    const Rgba magenta{255, 0, 255, 255};
    // Magenta serves as the background so that a sprite's own pixels stand out; the check only
    // asks whether something differs from it.
    Add(root_, {0, 0, 1080, 1920}, {1, 0, 1, 1});
    Node& picture = Add(root_, {0, 0, 400, 400}, {1, 1, 1, 1});
    int sprites = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(EMBLEM_DATA_DIR) / "sprites")) {
        if (entry.path().extension() != ".svg") continue;
        ++sprites;
        engine_.sprites().add(entry.path().string(), entry.path());
        // One node is reused for all the sprites. Changing its sprite name changes the tree, so
        // the plain draw below is not skipped.
        picture.image->sprite = entry.path().string();
        renderer_->draw(root_);
        // Row 200 is the middle of the 400 high box, so a sprite needs something visible on that
        // one row to pass.
        EXPECT_TRUE(RowHasOtherThan(200, 0, 400, magenta)) << entry.path().filename() << " draws nothing";
    }
    // Without a lower bound, an empty folder would let the loop pass with nothing tested.
    EXPECT_GE(sprites, 20);
}

TEST_F(RendererTest, TextsAreDrawnInTheirColourAndALongLineShrinksIntoItsBox) {
    Open(540, 960);
    Add(root_, {0, 0, 1080, 1920}, kPaper);
    Text(root_, {100, 100, 880, 120}, "Level 1", 80, {0, 0, 1, 1});
    Text(root_, {390, 400, 300, 100}, "WWWWWWWWWWWW", 64, {0, 0, 0, 1});
    renderer_->draw(root_);

    // Glyph edges are blended with the paper, so the search looks for one fully covered pixel of
    // pure blue within the text's box instead of testing a fixed point.
    bool found_blue = false;
    for (float x = 300; x < 780 && !found_blue; x += 2)
        for (float y = 110; y < 210 && !found_blue; y += 2)
            found_blue = renderer_->pixel_at(x, y) == Rgba{0, 0, 255, 255};
    EXPECT_TRUE(found_blue);
    EXPECT_TRUE(RowHasOtherThan(450, 390, 690, kPaperPixel));
    // The box runs from x 390 to 690 and row 450 is its middle. The checks stop 10 units short of
    // it on both sides, leaving room for blended edges.
    EXPECT_FALSE(RowHasOtherThan(450, 0, 380, kPaperPixel)) << "the line spills out of its box on the left";
    EXPECT_FALSE(RowHasOtherThan(450, 700, 1080, kPaperPixel)) << "the line spills out of its box on the right";
}

TEST_F(RendererTest, AnOpaquePictureWithRoundedCornersLooksLikeARoundedFillOfItsColour) {
    Open(540, 960);
    const auto file = temp_.path() / "logo.png";
    WriteTinyPng(file, {40, 160, 90});
    engine_.sprites().add("logo", file);
    Add(root_, {0, 0, 1080, 1920}, kPaper);
    Add(root_, {100, 100, 400, 300}, {40 / 255.0f, 160 / 255.0f, 90 / 255.0f, 1}, {}, 60);   // a fill
    Node& picture = Add(root_, {600, 100, 400, 300}, {1, 1, 1, 1}, "logo", 60);
    // The picture has to fill the whole 400 by 300 rect, as the plain fill does, or the two shapes
    // could not match.
    picture.image->preserve_aspect = false;
    renderer_->draw(root_);
    // Rows through the corners, the straight edges and the middle: pixel for pixel the same.
    for (float y : {100.0f, 104.0f, 130.0f, 160.0f, 250.0f, 370.0f, 398.0f}) {
        // The second tile sits 500 units to the right, a whole 250 pixels at half scale, so both
        // tiles fall on the pixel grid alike. The range starts 4 units before the tile and ends
        // after it, which takes in the outside of both edges.
        for (float x = 96; x < 506; x += 2) {
            ASSERT_EQ(renderer_->pixel_at(x, y), renderer_->pixel_at(x + 500, y)) << "at " << x << ", " << y;
        }
    }
}

TEST_F(RendererTest, ALargeSeeThroughFillDarkensWhatIsBehindItEvenlyToItsEdges) {
    Open(1080, 1080);   // spare sides left and right of the canvas
    Add(root_, {0, 0, 1080, 1920}, kPaper);
    // One unit short of the full height keeps this fill from counting as a background. Its edge
    // falls at 1919 * 0.5625 = 1079.4, inside the last pixel row.
    Add(root_, {0, 0, 1080, 1919}, {0, 0, 0, 0.55f});   // a backdrop, its last row left out
    renderer_->draw(root_);
    const auto near = [](Rgba a, Rgba b) {
        return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
    };
    // 255, 243 and 228 times 0.45 give 114.75, 109.35 and 102.6. If pieces of the fill overlapped,
    // the seam would be darkened twice and miss these values.
    const Rgba shaded{115, 109, 103, 255};   // paper * 0.45
    for (float y : {0.0f, 500.0f, 1000.0f, 1917.0f})
        for (float x : {0.0f, 540.0f, 1079.0f}) EXPECT_TRUE(near(renderer_->pixel_at(x, y), shaded)) << x << ", " << y;
    EXPECT_EQ(renderer_->pixel_at(540, 1919.5f), kPaperPixel) << "below the backdrop";
    // The background reaches the window's edges; a fill short of the whole canvas stays on it.
    EXPECT_EQ(renderer_->pixel_at(-100, 500), kPaperPixel) << "beside the canvas";
}

TEST_F(RendererTest, FillsOverTheWholeCanvasReachEveryEdgeOfTheWindow) {
    struct Case {
        int width, height;
        float x, y;   // a canvas point outside the reference canvas, inside the window
    };
    // A tall window's canvas grows to its height: the full-size fills stretch down to it.
    const Case cases[] = {{1080, 1080, -200, 900}, {1080, 1080, 1300, 10}, {1080, 2400, 500, 2300}};
    for (const Case& c : cases) {
        Open(c.width, c.height);
        // A fresh root for each size keeps the fills of earlier rounds from piling up and
        // darkening the result.
        Node root{"root"};
        root.rect = {0, 0, 1080, 1920};
        Add(root, {0, 0, 1080, 1920}, kPaper);
        Add(root, {0, 0, 1080, 1920}, {0, 0, 0, 0.5f});            // a panel's backdrop
        Add(root, {-50, -50, 1180, 2020}, {0, 0, 1, 1}, {}, 20);   // rounded: stays on the canvas
        renderer_->draw(root);
        const Rgba beside = renderer_->pixel_at(c.x, c.y);
        // Paper at half strength is 127.5, 121.5 and 114. Blue here would mean that the rounded
        // fill had spread beyond the canvas too.
        EXPECT_NEAR(beside.r, 128, 3) << c.width << "x" << c.height;
        EXPECT_NEAR(beside.g, 122, 3) << c.width << "x" << c.height;
        EXPECT_NEAR(beside.b, 114, 3) << c.width << "x" << c.height;
        EXPECT_EQ(renderer_->pixel_at(540, 960), (Rgba{0, 0, 255, 255}));
    }
}

TEST_F(RendererTest, AClippingContainerCutsWhatOverhangsIt) {
    Open(540, 960);
    Add(root_, {0, 0, 1080, 1920}, kPaper);
    Node& list = root_.add_child("list");
    list.rect = {0, 200, 1080, 600};
    list.clip_children = true;
    // A child's rect counts from its parent: 200 + 500 = 700. The list ends at 200 + 600 = 800, so
    // y 780 shows the child and y 820 is cut off.
    Add(list, {100, 500, 400, 400}, {0, 0, 1, 1});   // from 700 to 1100 on the canvas
    renderer_->draw(root_);

    EXPECT_EQ(renderer_->pixel_at(300, 780), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(renderer_->pixel_at(300, 820), kPaperPixel);
}

TEST_F(RendererTest, AnUnchangedFrameIsNotDrawnAgain) {
    Open(540, 960);
    Add(root_, {0, 0, 1080, 1920}, kPaper);
    Node& text = Text(root_, {100, 100, 880, 120}, "7 / 20", 80, {0, 0, 0, 1});

    EXPECT_TRUE(renderer_->draw(root_));
    EXPECT_FALSE(renderer_->draw(root_));
    EXPECT_EQ(renderer_->frames_drawn(), 1);
    text.text->text = "8 / 20";
    EXPECT_TRUE(renderer_->draw(root_));
    EXPECT_TRUE(renderer_->draw(root_, Renderer::Redraw::Always));
    // Three frames count: the first, the one with the changed text and the forced one. The skipped
    // draw adds nothing.
    EXPECT_EQ(renderer_->frames_drawn(), 3);
}

TEST_F(RendererTest, ATriggerFiredTwiceBeforeItsAnimatorRunsSlidesTheScreenOnce) {
    Open(540, 960);
    Add(root_, {0, 0, 1080, 1920}, kPaper);
    Node& screen = Add(root_, {0, 0, 1080, 1920}, {0, 0.5f, 0, 1});
    // An offset of one full canvas width puts the screen just outside the right edge.
    screen.offset_x = 1080;
    auto& animator = engine_.animators().create("levels", screen.ref());
    animator.set_clip("ECCD", {1080, 0, 0, 0, 0.3f, engine::anim::Easing::EaseOut});

    animator.set_trigger("ECCD");
    animator.set_trigger("ECCD");
    engine_.start();   // frames run only on a started engine
    // The point at x 100 turns green when the incoming screen reaches it, and stays green.
    int covered_at = -1;
    // Sixty frames run well past the expected arrival, so a second slide would have time to
    // uncover the point again.
    for (int frame = 0; frame < 60; ++frame) {
        engine_.run_frame(engine::Engine::kVirtualFrame);
        renderer_->draw(root_);
        const bool green = renderer_->pixel_at(100, 960) == Rgba{0, 128, 0, 255};
        if (green && covered_at < 0) covered_at = frame;
        if (covered_at >= 0) {
            EXPECT_TRUE(green) << "the screen slid in again at frame " << frame;
        }
    }
    // The lower bound shows that the screen slid in rather than jumping, and the upper one that it
    // did not wait for a second run.
    EXPECT_GE(covered_at, 10);
    EXPECT_LE(covered_at, 30);
    EXPECT_FALSE(engine_.animators().busy());
}

TEST_F(RendererTest, SavesTheCanvasAsAPngReplacingAnEarlierOne) {
    Open(1080, 1080);
    Add(root_, {0, 0, 1080, 1920}, {0, 0, 1, 1});
    const auto file = temp_.path() / "shots" / "Screen.png";
    std::filesystem::create_directories(file.parent_path());
    // An older file already has the target name, so saving must overwrite it.
    WriteTinyPng(file, {1, 2, 3});
    renderer_->draw(root_);

    ASSERT_TRUE(renderer_->save_png(file));

    SDL_Surface* read = IMG_Load(file.string().c_str());
    ASSERT_NE(read, nullptr) << IMG_GetError();
    EXPECT_EQ(read->w, 608);   // the canvas, without the bars
    EXPECT_EQ(read->h, 1080);
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(read, SDL_PIXELFORMAT_ABGR8888, 0);
    // Rows are pitch bytes apart, which may be more than width * 4 because of padding. This is row
    // 540, column 300, near the middle of the canvas.
    const auto* pixel = static_cast<const unsigned char*>(rgba->pixels) + 540 * rgba->pitch + 300 * 4;
    EXPECT_EQ((Rgba{pixel[0], pixel[1], pixel[2], pixel[3]}), (Rgba{0, 0, 255, 255}));
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(read);
    // No partly written file may remain beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".partial"));
}

}   // namespace
}   // namespace emblem::testing
