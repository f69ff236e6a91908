// The window on SDL's dummy video driver (no display, no GL): its renderer, the platform's
// events it turns into pauses, keys and typing, and the first frame it shows.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <cstdlib>

#include "engine/engine.h"
#include "engine/sdl/window.h"

namespace {

using engine::sdl::Window;

// Opens the engine's window on SDL's dummy driver and drives it as the platform would: events go
// into SDL's queue, poll_events or run takes them out, and the tests read the result from the
// window, the device or the hooks. Events are pushed after Open. The window is the last member, so
// it is destroyed before the engine and root node it was opened on; tests that open a second
// window reset the first one beforehand.
class WindowTest : public ::testing::Test {
protected:
    // The options come by value, so a caller can keep its own copy, change it and open again, as
    // the F11 test does.
    void Open(engine::sdl::WindowOptions options = {}) {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        // Set here for each window the tests open, so they need not give a fonts folder
        // themselves.
        options.renderer.fonts_folder = std::filesystem::path(EMBLEM_DATA_DIR) / "fonts";
        auto opened = Window::try_open(engine_, root_, std::move(options));
        ::unsetenv("SDL_VIDEODRIVER");
        ASSERT_TRUE(opened) << opened.error();
        window_ = opened.release();
    }

    static void Push(Uint32 type, Uint8 window_event = 0) {
        SDL_Event event{};
        event.type = type;
        // The sub-event has a meaning for SDL_WINDOWEVENT alone; for the application events the
        // zeroed union is left as it is.
        if (type == SDL_WINDOWEVENT) event.window.event = window_event;
        // SDL_PushEvent answers 1 when the event is queued, 0 when a filter dropped it and a
        // negative number on an error.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    engine::Engine engine_{std::make_unique<engine::MemoryPrefs>()};
    engine::ui::Node root_{"root"};
    std::unique_ptr<Window> window_;
};

TEST_F(WindowTest, WhereNobodySeesTheWindowTheSoftwareRendererDrawsEvenWhenTheGpuIsAskedFor) {
    for (auto kind : {engine::sdl::RendererKind::Automatic, engine::sdl::RendererKind::Gpu}) {
        engine::sdl::WindowOptions options;
        options.renderer_kind = kind;
        Open(options);
        EXPECT_EQ(window_->renderer_name(), "software");
        // Both requests end with the software renderer, so the reason is what tells them apart:
        // Gpu was tried and failed, while Automatic chose software because the driver shows
        // nothing.
        const char* why = kind == engine::sdl::RendererKind::Gpu ? "the accelerated renderer failed" : "draws nowhere";
        EXPECT_NE(window_->renderer_reason().find(why), std::string::npos) << window_->renderer_reason();
        // One line is expected on both passes, so the first window's line must not come back on
        // the second.
        const auto lines = engine_.log().take_unread();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text.rfind("window: the software renderer draws (", 0), 0u) << lines[0].text;
        window_.reset();
    }
}

TEST_F(WindowTest, TheGamePausesInTheBackgroundOrMinimisedAndComesBackInFront) {
    Open();
    struct Case {
        const char* what;
        Uint32 away_type;
        Uint8 away;
        Uint32 back_type;
        Uint8 back;
    };
    const Case cases[] = {
        {"minimised", SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED},
        {"hidden", SDL_WINDOWEVENT, SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN},
        {"phone background", SDL_APP_DIDENTERBACKGROUND, 0, SDL_APP_DIDENTERFOREGROUND, 0},
        {"phone about to go", SDL_APP_WILLENTERBACKGROUND, 0, SDL_APP_DIDENTERFOREGROUND, 0},
    };
    // One window goes through the four cases in turn, so each has to end unpaused for the next
    // pause to prove something. The last two rows share their return event: either background
    // event must pause without the other.
    for (const Case& c : cases) {
        Push(c.away_type, c.away);
        window_->poll_events();
        EXPECT_TRUE(window_->paused()) << c.what;
        Push(c.back_type, c.back);
        window_->poll_events();
        EXPECT_FALSE(window_->paused()) << c.what;
    }
}

// Counts the frames that run before the window is back in front.
class FrameWatch : public engine::SceneObject {
public:
    explicit FrameWatch(const std::atomic<bool>& back) : back_(back) {}
    // The conditional picks a counter and the increment applies to the one picked.
    void on_frame() override { (back_ ? after : before)++; }
    int before = 0, after = 0;

private:
    // The test owns the flag, which must outlive this object. It is atomic because SDL's timer
    // thread sets it while the frames read it.
    const std::atomic<bool>& back_;
};

TEST_F(WindowTest, NoFrameRunsWhileTheWindowIsMinimised) {
    std::atomic<bool> back{false};
    FrameWatch watch(back);
    engine_.runtime().add(watch);
    engine_.start();
    Open();
    // Queued before run starts: a frame run before the queue is read would be counted in `before`.
    Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED);
    // The platform restores the window a little later, from SDL's timer thread.
    struct Restore {
        std::atomic<bool>* back;
    } restore{&back};
    const SDL_TimerID timer = SDL_AddTimer(
        100,
        [](Uint32, void* data) -> Uint32 {
            // The flag is set before the event is pushed. In the other order the main thread could
            // handle the restore and run a frame while the flag was still false, and that frame
            // would count as too early.
            static_cast<Restore*>(data)->back->store(true);
            SDL_Event event{};
            event.type = SDL_WINDOWEVENT;
            event.window.event = SDL_WINDOWEVENT_RESTORED;
            SDL_PushEvent(&event);
            // Returning 0 tells SDL not to repeat the timer.
            return 0;
        },
        &restore);
    ASSERT_NE(timer, 0) << SDL_GetError();
    // The three frames asked for must come after the restore, so a paused loop may not use up the
    // count.
    window_->run(3);
    EXPECT_EQ(watch.before, 0) << "frames ran while minimised";
    EXPECT_EQ(watch.after, 3);
    EXPECT_FALSE(window_->paused());
}

TEST_F(WindowTest, TypedTextAndBackspaceReachThePlayersHooksAndEscapeStaysTheBackKey) {
    // The second pass sends the same events with player input off and expects the hooks and the
    // back key to stay silent.
    for (bool input : {true, false}) {
        std::string typed;
        int backspaces = 0;
        engine::sdl::WindowOptions options;
        options.player_input = input;
        options.on_typed = [&](std::string_view text) { typed += text; };
        options.on_backspace = [&] { ++backspaces; };
        Open(options);
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // Two bytes of UTF-8 for one character; the hook must receive both.
        std::snprintf(event.text.text, sizeof event.text.text, "%s", "\xC3\xA9");   // é
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = SDLK_BACKSPACE;
        key.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
        ASSERT_EQ(SDL_PushEvent(&key), 1);
        // The same event is reused as the release of Escape, with no press before it: the back key
        // is read on release.
        key.type = SDL_KEYUP;
        key.key.keysym.sym = SDLK_ESCAPE;
        key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        ASSERT_EQ(SDL_PushEvent(&key), 1);
        window_->poll_events();
        EXPECT_EQ(typed, input ? "\xC3\xA9" : "") << "player input " << input;
        EXPECT_EQ(backspaces, input ? 1 : 0);
        EXPECT_EQ(engine_.device().back_key_released(), input);
        // The engine outlives the window of this pass. Ending the frame drops the released key,
        // which the second pass would otherwise still find where it expects none.
        engine_.device().end_frame();
        window_.reset();
    }
}

TEST_F(WindowTest, TheFirstFrameShownIsAnnouncedOnce) {
    int announced = 0;
    engine::sdl::WindowOptions options;
    options.on_first_frame_shown = [&] { ++announced; };
    Open(options);
    // Opening alone announces nothing; the hook waits for the first draw_frame.
    EXPECT_EQ(announced, 0);
    window_->draw_frame();
    EXPECT_EQ(announced, 1);
    window_->draw_frame();
    // A capture after two drawn frames must not announce again either, so the count stays at 1.
    ASSERT_TRUE(window_->capture(std::filesystem::temp_directory_path() / "emblem-window-test.png"));
    EXPECT_EQ(announced, 1);
    std::filesystem::remove(std::filesystem::temp_directory_path() / "emblem-window-test.png");
}

}   // namespace

namespace {

TEST_F(WindowTest, F11SwitchesTheFullScreenAndTheWindowedSizeIsKept) {
    engine::sdl::WindowOptions options;
    options.width = 400;
    options.height = 700;
    Open(options);
    EXPECT_FALSE(window_->fullscreen());
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F11;
    key.key.keysym.scancode = SDL_SCANCODE_F11;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    window_->poll_events();
    EXPECT_TRUE(window_->fullscreen());
    // The size to reopen at stays the window's own.
    EXPECT_EQ(window_->windowed_width(), 400);
    EXPECT_EQ(window_->windowed_height(), 700);
    // The same key press is sent again, with no release between, and switches back.
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    window_->poll_events();
    EXPECT_FALSE(window_->fullscreen());
    window_.reset();

    // The options still hold 400 by 700; this time the window must open in full screen without a
    // key.
    options.fullscreen = true;
    Open(options);
    EXPECT_TRUE(window_->fullscreen());
}

}   // namespace
