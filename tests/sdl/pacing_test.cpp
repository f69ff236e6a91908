// The canvas fitted to the window, and the frame pacer's clock arithmetic.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/sdl/pacer.h"
#include "engine/sdl/viewport.h"

namespace {

using engine::sdl::PixelRect;
using engine::sdl::Viewport;

TEST(Viewport, FitsTheCanvasCentredOrGrownToATallWindowsHeight) {
    struct Case {
        int width, height;
        float scale;
        PixelRect area;
        float canvas_height;
    };
    const Case cases[] = {
        {540, 960, 0.5f, {0, 0, 540, 960}, 1920},                // the default window: no bars
        {1080, 1080, 0.5625f, {236, 0, 608, 1080}, 1920},        // a square window: bars left and right
        {768, 1024, 1024 / 1920.0f, {96, 0, 576, 1024}, 1920},   // a 4:3 tablet: bars left and right
        {1920, 1080, 0.5625f, {656, 0, 608, 1080}, 1920},        // landscape
        {1080, 2400, 1.0f, {0, 0, 1080, 2400}, 2400},            // a tall phone: the canvas grows to its height
        {390, 844, 390 / 1080.0f, {0, 0, 390, 844}, 1080.0f * 844 / 390},          // 19.5:9
        {1179, 2556, 1179 / 1080.0f, {0, 0, 1179, 2556}, 1080.0f * 2556 / 1179},   // 19.5:9
    };
    for (const Case& c : cases) {
        const Viewport view = Viewport::fit(1080, 1920, c.width, c.height);
        EXPECT_FLOAT_EQ(view.scale, c.scale) << c.width << "x" << c.height;
        EXPECT_EQ(view.area, c.area) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(view.canvas_width, 1080) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(view.canvas_height, c.canvas_height) << c.width << "x" << c.height;
    }
    // The canvas point under a tall window's bottom-right pixel is its grown canvas's corner.
    const Viewport tall = Viewport::fit(1080, 1920, 390, 844);
    float x = 0, y = 0;
    tall.to_canvas(390, 844, x, y);
    EXPECT_NEAR(x, 1080, 0.01);
    EXPECT_NEAR(y, tall.canvas_height, 0.01);
}

TEST(Viewport, MapsPixelsBackToTheCanvasPointsTheyShow) {
    const Viewport view = Viewport::fit(1080, 1920, 1080, 1080);
    float x = 0, y = 0;
    view.to_canvas(236 + 540 * 0.5625f, 960 * 0.5625f, x, y);
    EXPECT_FLOAT_EQ(x, 540);
    EXPECT_FLOAT_EQ(y, 960);
}

TEST(Viewport, AMovingRectKeepsItsPixelSize) {
    const Viewport view = Viewport::fit(1080, 1920, 540, 960);
    for (float x = 0; x < 10; x += 0.37f) EXPECT_EQ(view.to_pixels({x, 0, 219, 219}).width, 110) << x;
}

using Clock = engine::sdl::FramePacer::Clock;
using std::chrono::milliseconds;

TEST(FramePacer, HandsOverTheRealFrameTimeWithinItsLimits) {
    const Clock::time_point start{};
    engine::sdl::FramePacer pacer(start);
    EXPECT_NEAR(pacer.begin_frame(start + milliseconds(11)), 0.011, 1e-9);
    EXPECT_NEAR(pacer.begin_frame(start + milliseconds(511)), 0.1, 1e-9);   // after a stall
}

TEST(FramePacer, KeepsASteadyGridOfDeadlinesAndStartsAfreshWhenFarBehind) {
    const Clock::time_point start{};
    engine::sdl::FramePacer pacer(start);
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 90));
    // A frame that took 3 ms leaves the next deadline one period after the start, not after now.
    EXPECT_EQ(pacer.next_deadline(start + milliseconds(3), 90), start + period);
    EXPECT_EQ(pacer.next_deadline(start + period + milliseconds(4), 90), start + 2 * period);
    // A frame that ran 100 ms late does not leave a burst of frames to catch up.
    const auto late = start + milliseconds(130);
    EXPECT_EQ(pacer.next_deadline(late, 90), late);
}

}   // namespace
