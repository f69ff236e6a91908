/*
 * Builds a tree of nodes, draws it without a window and reads single pixels back in canvas
 * coordinates. A test calls Open first, since the renderer pointer is null until then, hangs nodes
 * under the root with Add and Text, and passes the root to draw before asking for pixels.
 */
#pragma once
// Small UI trees drawn off-screen with the software renderer, and their pixels read back.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/engine.h"
#include "engine/sdl/renderer.h"
#include "tests/support/Fixture.h"

namespace emblem::testing {

using engine::sdl::Renderer;
using engine::sdl::Rgba;
using engine::ui::Color;
using engine::ui::Node;
using engine::ui::Rect;

// 0.953 * 255 = 243.0 and 0.894 * 255 = 227.97, so rounding gives exact bytes to compare with.
constexpr Color kPaper{1, 0.953f, 0.894f, 1};   // 255 243 228
constexpr Rgba kPaperPixel{255, 243, 228, 255};

inline engine::sdl::RendererOptions Options() {
    engine::sdl::RendererOptions options;
    options.fonts_folder = std::filesystem::path(EMBLEM_DATA_DIR) / "fonts";
    options.letterbox = {0, 0, 0, 1};
    return options;
}

class RendererTest : public ::testing::Test {
protected:
    // A failed ASSERT returns from Open alone, not from the calling test. A second call replaces
    // the renderer.
    void Open(int width = 1080, int height = 1920, engine::sdl::RendererOptions options = Options()) {
        auto made = Renderer::try_create_offscreen(engine_, width, height, std::move(options));
        ASSERT_TRUE(made) << made.error();
        renderer_ = made.release();
        ASSERT_EQ(renderer_->font_error(), "");
    }

    Node& Add(Node& parent, Rect rect, Color color, std::string sprite = {}, float radius = 0) {
        Node& node = parent.add_child("node");
        node.rect = rect;
        node.image = engine::ui::Image{sprite, color, true, radius};
        return node;
    }

    Node& Text(Node& parent, Rect rect, std::string text, float size, Color color) {
        Node& node = parent.add_child("text");
        node.rect = rect;
        node.text = engine::ui::Text{};
        node.text->text = std::move(text);
        node.text->size = size;
        node.text->color = color;
        return node;
    }

    // Whether any pixel of the row at canvas height y, between x0 and x1, differs from `colour`.
    bool RowHasOtherThan(float y, float x0, float x1, Rgba colour) {
        // At half scale, steps of one canvas unit visit each pixel twice, so none is skipped.
        for (float x = x0; x < x1; x += 1)
            if (renderer_->pixel_at(x, y) != colour) return true;
        return false;
    }

    // Members are destroyed in reverse order, so the renderer goes before the engine it was
    // created with.
    engine::Engine engine_{std::make_unique<engine::MemoryPrefs>()};
    emblem::testing::TempFolder temp_;
    std::unique_ptr<Renderer> renderer_;
    Node root_{"root"};
};

}   // namespace emblem::testing
