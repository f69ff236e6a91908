// A picture held in memory (the notice's downloaded one) is drawn like a picture file, and a
// new picture under the same name replaces the old one on screen.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/engine.h"
#include "engine/sdl/renderer.h"
#include "tests/support/Fixture.h"

namespace {

using engine::sdl::Rgba;

// Both calls in the test write the same file, but the returned string holds its own bytes, so
// overwriting the file does not touch the earlier picture. Binary mode keeps the PNG bytes
// unchanged on reading.
std::string PngBytes(const std::filesystem::path& folder, emblem::testing::Rgb colour) {
    const auto file = folder / "picture.png";
    emblem::testing::WriteTinyPng(file, colour);
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MemoryPictureTest, IsDrawnAndReplacedUnderItsName) {
    engine::Engine engine{std::make_unique<engine::MemoryPrefs>()};
    emblem::testing::TempFolder temp;
    engine::sdl::RendererOptions options;
    options.fonts_folder = std::filesystem::path(EMBLEM_DATA_DIR) / "fonts";
    auto made = engine::sdl::Renderer::try_create_offscreen(engine, 540, 960, options);
    ASSERT_TRUE(made) << made.error();
    auto renderer = made.release();

    engine::ui::Node root("root");
    engine::ui::Node& picture = root.add_child("picture");
    picture.rect = {0, 0, 1080, 1920};
    // The node names its picture before any bytes are stored under that name, so the name has to
    // be resolved when drawing.
    picture.image = engine::ui::Image{"notice/picture"};
    engine.sprites().add_picture("notice/picture", PngBytes(temp.path(), {200, 40, 30}));
    renderer->draw(root, engine::sdl::Renderer::Redraw::Always);
    EXPECT_EQ(renderer->pixel_at(540, 960), (Rgba{200, 40, 30, 255}));

    engine.sprites().add_picture("notice/picture", PngBytes(temp.path(), {20, 90, 220}));
    // The node has not changed since the first draw; only the bytes behind its name have. A
    // renderer that kept the old texture for the name would still show the first colour here.
    renderer->draw(root, engine::sdl::Renderer::Redraw::Always);
    EXPECT_EQ(renderer->pixel_at(540, 960), (Rgba{20, 90, 220, 255}));
}

}   // namespace
