// The web page fetches the catalogue's pictures as the screen shows their stand-ins, a few at
// a time, and hands each one to the sprites when it arrives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/web/picture_loader.h"
#include "tests/support/PngHeader.h"

namespace {

using engine::web::Fetched;
using engine::web::PictureLoader;

// The header of a PNG of width x height (all the loader reads).
std::string Png(std::uint32_t width, std::uint32_t height) { return emblem::testing::PngHeader(width, height); }

class PictureLoaderTest : public ::testing::Test {
protected:
    struct Request {
        std::string url;
        std::function<void(Fetched)> done;
    };

    PictureLoaderTest() : engine_(std::make_unique<engine::MemoryPrefs>()) {
        loader_ = std::make_unique<PictureLoader>(engine_, "/game/content/pictures", "content/pictures/",
                                                  [this](const std::string& url, std::function<void(Fetched)> done) {
                                                      // Nothing is answered here: the callback is kept,
                                                      // and a test calls it to decide when and how a fetch
                                                      // ends.
                                                      requests_.push_back({url, std::move(done)});
                                                  });
        root_.rect = {0, 0, 1080, 1920};
    }

    // A logo tile at row `row` of a grid (230 canvas pixels a row).
    engine::ui::Node& Tile(const std::string& sprite, int row) {
        engine_.sprites().add(sprite, "/game/content/pictures/" + sprite);
        engine::ui::Node& tile = root_.add_child(sprite);
        tile.image = engine::ui::Image{sprite};
        tile.rect = {0, static_cast<float>(row) * 230, 230, 230};
        return tile;
    }

    void Frame(double now = 0) {
        // Layout comes first, so the loader judges what is in sight by where this frame puts the
        // tiles.
        engine::ui::update_layout(root_, root_.rect);
        loader_->frame(root_, 1080, 1920, now);
    }

    std::vector<std::string> Urls() const {
        std::vector<std::string> urls;
        for (const auto& request : requests_) urls.push_back(request.url);
        return urls;
    }

    engine::Engine engine_;
    engine::ui::Node root_{"Root"};
    std::unique_ptr<PictureLoader> loader_;
    std::vector<Request> requests_;
};

TEST_F(PictureLoaderTest, FetchesOnlyStandInsShownOnOrNearTheScreen) {
    Tile("apple.png", 0);
    Tile("name with space.png", 1);
    // Its top is at 20 * 230 = 4600, far below a canvas 1920 high. hidden.png, at 460, would be in
    // sight and is left out only because it is inactive.
    Tile("far-below.png", 20);   // a grid row far out of sight
    Tile("hidden.png", 2).active = false;
    engine::ui::Node& ui = root_.add_child("Settings");
    ui.image = engine::ui::Image{"ui/settings"};
    engine_.sprites().add("ui/settings", "/game/data/sprites/settings.svg");
    Frame();
    EXPECT_EQ(Urls(),
              (std::vector<std::string>{"content/pictures/apple.png", "content/pictures/name%20with%20space.png"}));
    Frame();
    EXPECT_EQ(requests_.size(), 2u) << "a picture on its way is not asked for again";
}

TEST_F(PictureLoaderTest, ArrivalsReplaceTheStandInsAndBadAnswersStop) {
    Tile("good.png", 0);
    Tile("garbled.png", 0);
    Tile("missing.png", 1);
    Frame();
    ASSERT_EQ(requests_.size(), 3u);
    // Three endings: a usable picture, a good status with bytes that are no PNG, and an HTTP
    // error. The frame that follows takes them in, so the checks come after it.
    requests_[0].done(Fetched{200, Png(400, 400)});
    requests_[1].done(Fetched{200, "<html>not a picture</html>"});
    requests_[2].done(Fetched{404, "not found"});
    Frame();
    ASSERT_NE(engine_.sprites().picture("good.png"), nullptr);
    EXPECT_EQ(engine_.sprites().file("good.png"), nullptr) << "the stand-in's file is replaced";
    EXPECT_EQ(engine_.sprites().picture("garbled.png"), nullptr);
    EXPECT_EQ(loader_->arrived(), 1u);
    EXPECT_EQ(loader_->in_flight(), 0u);
    const auto lines = engine_.log().take_unread();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "picture content/pictures/garbled.png is not a picture the game can show");
    EXPECT_EQ(lines[1].text, "picture content/pictures/missing.png answered HTTP 404");
    // Both bad answers stay final even after a long wait, unlike status 0, no answer at all, which
    // is tried again.
    Frame(100);
    EXPECT_EQ(requests_.size(), 3u) << "neither a broken picture nor a missing one is asked for again";
}

TEST_F(PictureLoaderTest, NoAnswerIsTriedAgainLaterWithALongerWait) {
    constexpr double wait = PictureLoader::kFirstRetry;
    Tile("offline.png", 0);
    Frame(0);
    // Status 0 means that no answer came. The wait runs from the frame that sees the failure: seen
    // at 1, the retry comes by 1 + wait + 0.1. The second failure is seen at 10, and its retry
    // comes later than 10 + wait + 0.1 but by 10 + 2 * wait + 0.1.
    requests_[0].done(Fetched{0, ""});
    Frame(1);   // the failure is seen: the stand-in stays
    Frame(1 + wait - 0.1);
    EXPECT_EQ(requests_.size(), 1u) << "not at once";
    Frame(1 + wait + 0.1);
    ASSERT_EQ(requests_.size(), 2u);
    requests_[1].done(Fetched{0, ""});
    Frame(10);
    Frame(10 + wait + 0.1);
    EXPECT_EQ(requests_.size(), 2u) << "the second wait is longer";
    Frame(10 + 2 * wait + 0.1);
    EXPECT_EQ(requests_.size(), 3u);
}

TEST_F(PictureLoaderTest, KeepsAFewFetchesAtATime) {
    // Twelve tiles in rows of four reach only row 2, at 460, so all are in sight and nothing but
    // the limit holds fetches back.
    for (int i = 0; i < 12; ++i) Tile("logo" + std::to_string(i) + ".png", i / 4);
    Frame();
    EXPECT_EQ(requests_.size(), PictureLoader::kMaxInFlight);
    requests_[0].done(Fetched{200, Png(10, 10)});
    // requests_ keeps finished requests too, so the total grows by one: the place the first
    // picture gave up.
    Frame();
    EXPECT_EQ(requests_.size(), PictureLoader::kMaxInFlight + 1);
}

// Slashes, letters and the marks - _ ~ . pass unchanged. Blanks, # and ? and bytes outside ASCII
// become a percent sign and two hex digits, so the two UTF-8 bytes C3 A9 give %C3%A9. A name that
// starts at the root or holds a . or .. segment is refused whole, not tidied up.
TEST(UrlPathTest, EncodesNamesAndRefusesToClimbOut) {
    const std::pair<const char*, const char*> cases[] = {
        {"apple.png", "apple.png"},
        {"sub/x-y_z~.png", "sub/x-y_z~.png"},
        {"a b#?.png", "a%20b%23%3F.png"},
        {"caf\xc3\xa9.png", "caf%C3%A9.png"},
        {"../secret.png", ""},
        {"a/../../b.png", ""},
        {"./a.png", ""},
        {"/etc/passwd", ""},
        {"", ""},
    };
    for (const auto& [path, url] : cases) EXPECT_EQ(engine::web::url_path(path), url) << path;
}

}   // namespace
