// The game's real scene drawn off-screen: what a player sees after playing.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>

#include "engine/sdl/renderer.h"
#include "engine/sdl/window.h"
#include "tests/support/Fixture.h"

namespace emblem::testing {
namespace {

using engine::sdl::Renderer;
using engine::sdl::Rgba;
using engine::ui::Node;

Rgba ToRgba(Rgb c) { return {c.r, c.g, c.b, 255}; }

class SceneRenderTest : public SceneTest {
protected:
    // The scene is started before the renderer is built on its engine. A failed ASSERT leaves only
    // this helper, with renderer_ still null.
    void Open() {
        Start();
        engine::sdl::RendererOptions options;
        options.fonts_folder = std::filesystem::path(EMBLEM_DATA_DIR) / "fonts";
        auto made = Renderer::try_create_offscreen(engine(), 1080, 1920, options);
        ASSERT_TRUE(made) << made.error();
        renderer_ = made.release();
        menu().ContinueWelcome();
    }

    // A window on SDL's dummy video driver (no display, no GL), without the player's input.
    engine::Result<std::unique_ptr<engine::sdl::Window>> OpenDummyWindow() {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        engine::sdl::WindowOptions options;
        options.renderer.fonts_folder = std::filesystem::path(EMBLEM_DATA_DIR) / "fonts";
        options.player_input = false;
        // The driver variable is set just around this call, so the dummy driver applies while the
        // window opens and the variable does not linger for later tests.
        auto window = engine::sdl::Window::try_open(engine(), scene().root(), options);
        ::unsetenv("SDL_VIDEODRIVER");
        return window;
    }

    // Runs frames until every slide has ended, drawing each one as the window does.
    void Settle() {
        // At least one frame runs before busy() is asked, so an animation triggered by the last
        // tap gets the chance to start. The final pass also draws the state at rest.
        do {
            Frames(1);
            renderer_->draw(scene().root());
        } while (engine().animators().busy());
    }

    void OpenPuzzle(int index) {
        menu().EnterChoixClassiques();
        game().EnterChoixLogoClass(0);
        Settle();
        // Grid tiles are found by name, and the name is the puzzle's index as text. The Settle
        // before this lets the grid come to rest before it is tapped.
        ASSERT_EQ(TapChild(game().State(false).grid, std::to_string(index)), engine::ui::TapResult::Handled);
        Settle();
    }

    // The pool button showing `letter` that is still there to take.
    Node* PoolButton(char letter) {
        for (const auto& child : game().State(false).pool->children()) {
            // A used button stays in the pool with its image at alpha 0. Skipping those lets a
            // letter that occurs twice yield its second button; null means none is left.
            auto* text = child->first_text();
            if (text && text->text == std::string(1, letter) && child->image_at(0)->color.a > 0) return child.get();
        }
        return nullptr;
    }

    Rgba CentreOf(const Node& node) {
        return renderer_->pixel_at(node.placed.x + node.placed.width / 2, node.placed.y + node.placed.height / 2);
    }

    // The pixels of a horizontal strip through the middle of `node`.
    std::vector<Rgba> Strip(const Node& node) {
        // One sample is taken for every second canvas unit. Two strips compare equal only if the
        // node kept its width between them.
        std::vector<Rgba> pixels;
        const float y = node.placed.y + node.placed.height / 2;
        for (float x = node.placed.x; x < node.placed.x + node.placed.width; x += 2)
            pixels.push_back(renderer_->pixel_at(x, y));
        return pixels;
    }

    // A derived class's members are destroyed before its base, so the renderer is gone before the
    // fixture's engine.
    std::unique_ptr<Renderer> renderer_;
};

TEST_F(SceneRenderTest, AFoundLogoShowsItsFullPictureInTheGrid) {
    Open();
    OpenPuzzle(0);   // "ACME"
    for (char letter : std::string("ACME")) {
        // The button is looked up afresh for each letter, since the previous tap may have changed
        // the pool.
        Node* button = PoolButton(letter);
        ASSERT_NE(button, nullptr) << letter;
        Tap(button->ref());
    }
    Back();
    Settle();

    Node* tile = game().State(false).grid->find_child("0");
    Node* unfound = game().State(false).grid->find_child("1");
    ASSERT_NE(tile, nullptr);
    ASSERT_NE(unfound, nullptr);
    Node* picture = tile->node_of_image_at(2);
    ASSERT_EQ(picture->image->sprite, "pictures/c1-0.png");
    EXPECT_EQ(CentreOf(*picture), ToRgba(FixtureColour(false, 1, 0, false)));
    // The neighbouring tile was not solved, so it must still show its other colour. This proves
    // that the change is tied to the found logo and not to the whole grid.
    EXPECT_EQ(CentreOf(*unfound->node_of_image_at(2)), ToRgba(FixtureColour(false, 1, 1, true)));
}

TEST_F(SceneRenderTest, AUsedPoolButtonLeavesNothingOnScreen) {
    Open();
    OpenPuzzle(0);
    Node* button = PoolButton('C');
    ASSERT_NE(button, nullptr);
    renderer_->draw(scene().root());
    const auto shown = Strip(*button);

    Tap(button->ref());
    Settle();
    const auto used = Strip(*button);
    // Only a draw follows, without running a frame, so the missing button is the sole difference
    // from the used strip.
    button->active = false;   // what the spot looks like with no button at all
    renderer_->draw(scene().root());
    const auto empty = Strip(*button);

    // If the button had never been visible, the next check would pass without proving anything.
    EXPECT_NE(shown, empty);
    EXPECT_EQ(used, empty);
}

TEST_F(SceneRenderTest, TheLockedLevelTextIsDrawnInTheChosenLanguage) {
    Open();
    menu().EnterChoixClassiques();
    Settle();
    Node* locked = game().State(false).progressTexts.at(1).get();
    ASSERT_NE(locked, nullptr);
    const std::string french = locked->first_text()->text;
    const auto french_pixels = Strip(*locked);

    // The screen stays open while the language changes, so the text already on display has to be
    // replaced in place.
    scene().xmlReader.ValueChangeCheck(1);
    Settle();

    EXPECT_NE(locked->first_text()->text, french);
    // The pixels are compared as well as the string, since a changed string could still be shown
    // with the old drawing.
    EXPECT_NE(Strip(*locked), french_pixels);
}

TEST_F(SceneRenderTest, AStaticScreenIsNotDrawnAgain) {
    Open();
    OpenPuzzle(3);
    // OpenPuzzle ends by drawing the settled screen, so even the first draw in the loop has
    // nothing new to show.
    const auto drawn = renderer_->frames_drawn();
    for (int frame = 0; frame < 90; ++frame) {
        Frames(1);
        EXPECT_FALSE(renderer_->draw(scene().root())) << "frame " << frame;
    }
    EXPECT_EQ(renderer_->frames_drawn(), drawn);
}

// The game's screenshot control, in a window on SDL's dummy video driver (no display, no GL).
TEST_F(SceneRenderTest, TheScreenshotControlWritesTheDrawnFrameIntoTheDataFolder) {
    Open();
    auto window = OpenDummyWindow();
    ASSERT_TRUE(window) << window.error();
    OpenPuzzle(0);
    const Node& logo = *game().State(false).picture;
    const auto file = engine().device().data_folder() / "Screen.png";

    ASSERT_EQ(Tap(game().buttonScreenshot), engine::ui::TapResult::Handled);
    Frames(1);
    // The file is looked for only after the tap, one engine frame and one window draw, in that
    // order.
    window.value()->draw_frame();

    SDL_Surface* shot = IMG_Load(file.string().c_str());
    ASSERT_NE(shot, nullptr) << IMG_GetError();
    EXPECT_EQ(shot->w, 540);
    EXPECT_EQ(shot->h, 960);
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_ABGR8888, 0);
    // The window is 540 by 960, half the canvas in each direction, so canvas positions are halved
    // to find the pixel in the shot.
    const int x = static_cast<int>((logo.placed.x + logo.placed.width / 2) / 2);
    const int y = static_cast<int>((logo.placed.y + logo.placed.height / 2) / 2);
    const auto* pixel = static_cast<const unsigned char*>(rgba->pixels) + y * rgba->pitch + x * 4;
    // The puzzle is open but unsolved, hence the same colour variant as an unfound tile. Alpha is
    // filled in as 255 and so is not checked.
    EXPECT_EQ((Rgba{pixel[0], pixel[1], pixel[2], 255}), ToRgba(FixtureColour(false, 1, 0, true)));
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(shot);
}

// A static screen is not drawn again, unless the platform says what was shown or the textures
// behind it are gone (a phone back from the background).
TEST_F(SceneRenderTest, AStaticScreenIsDrawnAgainWhenThePlatformLosesIt) {
    Open();
    auto window = OpenDummyWindow();
    ASSERT_TRUE(window) << window.error();
    engine::sdl::Window& shown = *window.value();
    OpenPuzzle(0);
    // Events queued while the window opened are taken first, and the draw after them brings the
    // window up to date. Otherwise the first case could see a redraw it did not cause.
    shown.poll_events();
    shown.draw_frame();

    struct Case {
        const char* what;
        Uint32 type;
        Uint8 window_event;
        bool textures_lost;
    };
    const Case cases[] = {
        {"exposed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED, false},
        {"restored", SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED, false},
        {"shown", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN, false},
        {"render targets reset", SDL_RENDER_TARGETS_RESET, 0, false},
        {"render device reset", SDL_RENDER_DEVICE_RESET, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto drawn = shown.renderer().frames_drawn();
        shown.draw_frame();
        EXPECT_EQ(shown.renderer().frames_drawn(), drawn) << "an unchanged frame is skipped";
        // The checks on the cache below mean something only if it holds textures beforehand.
        ASSERT_GT(shown.renderer().cached_bytes(), 0u);

        SDL_Event event{};
        event.type = c.type;
        if (c.type == SDL_WINDOWEVENT) {
            event.window.event = c.window_event;
        }
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        const auto cached = shown.renderer().cached_bytes();
        shown.poll_events();
        // Losing the device must empty the cache while events are polled, before the next draw
        // could use dead textures. The other events keep the textures and only force a redraw.
        if (c.textures_lost) EXPECT_EQ(shown.renderer().cached_bytes(), 0u);
        else EXPECT_EQ(shown.renderer().cached_bytes(), cached);
        shown.draw_frame();
        // The tree has not changed, so this one extra frame comes from the event alone.
        EXPECT_EQ(shown.renderer().frames_drawn(), drawn + 1);
        EXPECT_GT(shown.renderer().cached_bytes(), 0u) << "the frame is drawn from new textures";
    }
}

}   // namespace
}   // namespace emblem::testing
