// The short notice that says where a screenshot was kept (the window copies every capture into
// the player's pictures folder). It shows for a few seconds over the bottom of the screen.
#include <cstdlib>

#include "engine/pictures_folder.h"
#include "menus/Wording.h"
#include "scene/SceneBuilder.h"

namespace emblem {

using namespace build;

namespace {

constexpr double kNoticeSeconds = 3.5;

}   // namespace

void SceneBuilder::build_capture_notice(Node& root) {
    const float width = kCanvasWidth - 2 * look::kMargin, height = 150;
    Node& notice = AddImage(root, {.name = "CaptureNotice",
                                   .rect = {look::kMargin, kCanvasHeight - 420, width, height},
                                   .color = look::kText,
                                   .corner_radius = look::kButtonRadius,
                                   .active = false});
    // The lower edge lies 420 - 150 = 270 units above the bottom of the canvas.
    notice.anchor = engine::ui::Anchor::Bottom;
    AddText(notice, {.name = "Text",
                     .rect = {30, 0, width - 60, height},
                     .color = look::kTextOnAccent,
                     .size = look::kSmallSize,
                     .wrap = true});
    // The hook outlives this call, so it keeps a ref to the node and its own end time, while the
    // engine and the texts are held by reference and must live as long as the hook.
    engine.runtime().add_end_of_frame_hook(
        [&engine = engine, &texts = scene.xmlReader, node = notice.ref(), until = 0.0]() mutable {
            // Once the notice node is gone the hook does nothing more.
            if (!node) return;
            const double now = engine.runtime().time();
            // A capture taken while the notice shows replaces the text and restarts the time: one
            // at 10.0 s would hide at 13.5, but another at 12.0 moves that to 15.5.
            if (auto kept = engine.device().take_kept_capture()) {
                const std::string where = engine::path_for_people(*kept, std::getenv);
                const std::string pattern = texts.ExtraTextOr("captureEnregistree", "{dossier}");
                // Only {dossier} gets a value here; for any other name the callback reports none.
                node->first_text()->text = wording::Fill(pattern, [&](const std::string& name) {
                    return name == "dossier" ? std::optional<std::string>(where) : std::nullopt;
                });
                node->active = true;
                until = now + kNoticeSeconds;
            } else if (node->active && now >= until) {
                node->active = false;
            }
        });
}

}   // namespace emblem
