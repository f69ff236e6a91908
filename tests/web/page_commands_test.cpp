// The web page's own console commands without a browser: where an object lies on the page,
// the HTTP request's answers, the pictures, the music and the store as the page's tests read
// them, frame figures and full redraws; the screen captures handed to the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/http_fake.h"
#include "engine/web/captures.h"
#include "engine/web/page_commands.h"
#include "tests/support/Fixture.h"

namespace {

using engine::http::FakeAnswer;
using engine::http::FakeBackend;
using engine::http::Method;
using engine::web::CanvasFit;
using engine::web::Fetched;
using engine::web::PageCommands;
using Answer = std::vector<std::string>;

// Stands in for the page: paths are looked up in a table the test fills, the fit is whatever the
// test sets, and full frames are counted instead of drawn.
struct FakeView final : engine::web::PageView {
    std::map<std::string, engine::ui::Node*, std::less<>> paths;
    CanvasFit canvas;
    int full_frames = 0;

    engine::ui::Node* resolve(std::string_view path) override {
        auto found = paths.find(path);
        return found == paths.end() ? nullptr : found->second;
    }
    CanvasFit fit() override { return canvas; }
    void full_frame() override { ++full_frames; }
};

class PageCommandsTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so commands_ is ready to register its handlers
    // in console_. The raw http_ pointer is taken before the move: the engine owns the backend
    // from then on, and tests add routes through the pointer.
    PageCommandsTest() : engine_(std::make_unique<engine::MemoryPrefs>()) {
        auto backend = std::make_unique<FakeBackend>();
        http_ = backend.get();
        engine_.http().set_backend(std::move(backend));
        commands_.add_to([this](std::string name, PageCommands::Handler handler) {
            console_[std::move(name)] = std::move(handler);
        });
    }

    // One console line, as the page sends it.
    Answer Run(const std::string& line) {
        // The line splits at its first blank. Without one, find gives npos, substr keeps the whole
        // line as the name and the handler gets an empty argument.
        const auto blank = line.find(' ');
        const std::string name = line.substr(0, blank);
        EXPECT_TRUE(console_.count(name)) << name;
        // EXPECT_TRUE lets the test go on, so an unknown name has to return here. Otherwise
        // operator[] would insert an empty handler, and calling it would throw.
        if (!console_.count(name)) return {};
        return console_[name](blank == std::string::npos ? std::string_view()
                                                         : std::string_view(line).substr(blank + 1));
    }

    engine::Engine engine_;
    FakeBackend* http_ = nullptr;
    engine::ui::Node root_{"Root"};
    FakeView view_;
    engine::web::PictureLoader pictures_{engine_, "/game/content/pictures", "content/pictures/",
                                         [](const std::string&, std::function<void(Fetched)>) {}};
    engine::web::LateMusic music_{engine_.log(), "/game", "sounds/music.wav", "RIFF",
                                  [](const std::string&, std::function<void(Fetched)>) {}};
    // The copy function does nothing and the change count is fixed at 3, which is where the store
    // command's answer gets its numbers.
    engine::web::StoreCopies store_{[](std::function<void(bool)>) {}, [] { return std::uint64_t{3}; }};
    PageCommands commands_{engine_, root_, view_, {pictures_, music_, nullptr, store_}};
    std::map<std::string, PageCommands::Handler> console_;
};

TEST(PagePointTest, CanvasCentresInCssPixels) {
    struct Case {
        engine::ui::Rect rect;
        CanvasFit fit;
        std::string point;
    };
    // The centre is scaled, shifted by the offset, then multiplied by css_width over pixels_width,
    // and fractions are cut off. In the second case (125, 215) halves to (62.5, 107.5), and 270 /
    // 540 makes that (31.25, 53.75), written as 31 53. In the third (5, 5) moves to (105, 12), and
    // 200 / 400 gives (52.5, 6).
    const Case cases[] = {
        {{0, 0, 1080, 1920}, {}, "540 960"},
        // A canvas of 540 x 960 pixels shown at 270 CSS pixels wide (a device ratio of 2).
        {{100, 200, 50, 30}, {.scale = 0.5f, .pixels_width = 540, .css_width = 270}, "31 53"},
        // Bars at the sides: the fit's offset is added before the ratio.
        {{0, 0, 10, 10}, {.scale = 1, .offset_x = 100, .offset_y = 7, .pixels_width = 400, .css_width = 200}, "52 6"},
        // A canvas of no size yet counts as one pixel wide, not a division by zero.
        {{0, 0, 10, 10}, {.scale = 1, .pixels_width = 0, .css_width = 1}, "5 5"},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::web::page_point(c.rect, c.fit), c.point);
}

TEST_F(PageCommandsTest, WhereFindsObjectsByConsolePathOrByNames) {
    engine::ui::Node& menu = root_.add_child("Menu");
    engine::ui::Node& play = menu.add_child("Play");
    // The placed rectangle is set by hand because no layout runs here. With the canvas below it
    // repeats the second case of the point test, hence 31 53 for both ways of naming the object.
    play.placed = {100, 200, 50, 30};
    view_.paths["MenuManager.play"] = &play;
    view_.canvas = {.scale = 0.5f, .pixels_width = 540, .css_width = 270};

    EXPECT_EQ(Run("where MenuManager.play"), Answer{"31 53"});
    EXPECT_EQ(Run("where /Menu/Play"), Answer{"31 53"});
    EXPECT_EQ(Run("where /Menu/Gone"), Answer{"error: no object /Menu/Gone"});
    EXPECT_EQ(Run("where /Play"), Answer{"error: no object /Play"}) << "names go from the root down";
    EXPECT_EQ(Run("where Nothing.here"), Answer{"error: no object Nothing.here"});
    EXPECT_EQ(Run("where"), Answer{"error: no object "});
}

// A finished request answers with its outcome, the status and the body's length: 5 for "hello", 2
// for "no". A request settles only in a poll, so the order of polls and questions matters.
TEST_F(PageCommandsTest, HttpTellsHowTheLastRequestWent) {
    http_->route(Method::Get, "http://s/ok", FakeAnswer::reply(200, "hello").after(1));
    http_->route(Method::Get, "http://s/missing", FakeAnswer::reply(404, "no"));
    EXPECT_EQ(Run("http"), Answer{"error: no request"});

    EXPECT_EQ(Run("http http://s/ok"), Answer{"ok"});
    EXPECT_EQ(Run("http"), Answer{"waiting"});
    // The reply is held back by after(1), so a poll at 0 leaves the request waiting and one at 1
    // completes it.
    engine_.http().poll(0);
    EXPECT_EQ(Run("http"), Answer{"waiting"});
    engine_.http().poll(1);
    EXPECT_EQ(Run("http"), Answer{"success 200 5"});
    EXPECT_EQ(Run("http"), Answer{"success 200 5"}) << "asking again changes nothing";

    // A new request replaces the old one.
    EXPECT_EQ(Run("http http://s/missing"), Answer{"ok"});
    EXPECT_EQ(Run("http"), Answer{"waiting"});
    engine_.http().poll(2);
    EXPECT_EQ(Run("http"), Answer{"protocol-error 404 2"});

    // No route matches this address, so the fake backend fails the connection, and there is
    // neither a status nor a body to count.
    EXPECT_EQ(Run("http http://s/refused"), Answer{"ok"});
    engine_.http().poll(3);
    EXPECT_EQ(Run("http"), Answer{"connection-error 0 0"});
}

TEST_F(PageCommandsTest, PicturesMusicAndStoreReportTheirParts) {
    EXPECT_EQ(Run("pictures"), Answer{"arrived 0 fetching 0"});
    EXPECT_EQ(Run("music"), Answer{"not-asked waiting 0"}) << "a silent game has no loops waiting";
    EXPECT_EQ(Run("store"), Answer{"changes 3 stored 0"});
}

TEST_F(PageCommandsTest, BenchRunsFullFramesAndRedrawSwitches) {
    for (const char* bad : {"bench", "bench 0", "bench x"}) {
        EXPECT_EQ(Run(bad), Answer{"error: bench needs a number of frames"}) << bad;
    }
    EXPECT_EQ(view_.full_frames, 0);
    const Answer figure = Run("bench 3");
    ASSERT_EQ(figure.size(), 1u);
    // The figure depends on the machine, so only its form and sign are checked; stod throws if the
    // answer is not a number.
    EXPECT_GE(std::stod(figure[0]), 0.0) << figure[0];
    EXPECT_EQ(view_.full_frames, 3);

    EXPECT_FALSE(commands_.redraw_always());
    EXPECT_EQ(Run("redraw on"), Answer{"ok"});
    EXPECT_TRUE(commands_.redraw_always());
    EXPECT_EQ(Run("redraw sometimes"), Answer{"error: redraw on or redraw off"});
    EXPECT_TRUE(commands_.redraw_always()) << "a wrong word changes nothing";
    EXPECT_EQ(Run("redraw off"), Answer{"ok"});
    EXPECT_FALSE(commands_.redraw_always());
}

TEST(CapturesTest, EachPictureIsHandedOverOnceAndOtherFilesStay) {
    emblem::testing::TempFolder temp;
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the folder is read.
    for (const char* name : {"Screen.png", "Screen 2.png", "notes.txt"}) std::ofstream(temp.path() / name) << "x";
    std::vector<std::string> offered;
    const auto offer = [&](const std::string& file, const std::string& name) {
        EXPECT_TRUE(std::filesystem::exists(file)) << "the file is there while it is handed over";
        EXPECT_EQ(std::filesystem::path(file).filename(), name);
        offered.push_back(name);
    };
    engine::web::hand_over_captures(temp.path(), offer);
    // A folder is listed in no fixed order. After sorting, "Screen 2.png" comes first because a
    // blank sorts before a dot.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"Screen 2.png", "Screen.png"}));
    engine::web::hand_over_captures(temp.path(), offer);
    EXPECT_EQ(offered.size(), 2u) << "handed over once";
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "notes.txt"));
    // A folder that does not exist counts as one without captures: nothing is thrown and nothing
    // is offered.
    engine::web::hand_over_captures(temp.path() / "missing", offer);
    EXPECT_EQ(offered.size(), 2u);
}

}   // namespace
