/*
 * Settles between GPU and software drawing and gives a readable reason with the choice. An
 * explicit request wins, then the variable, then what is known of the display. The parser and the
 * naming function use the same three words, so they have to change together.
 */
#include "engine/sdl/renderer_choice.h"

namespace engine::sdl {

std::optional<RendererKind> parse_renderer_kind(std::string_view name) {
    if (name == "auto") return RendererKind::Automatic;
    if (name == "gpu") return RendererKind::Gpu;
    if (name == "software") return RendererKind::Software;
    return std::nullopt;
}

const char* renderer_kind_name(RendererKind kind) {
    switch (kind) {
    case RendererKind::Automatic: return "auto";
    case RendererKind::Gpu: return "gpu";
    case RendererKind::Software: return "software";
    }
    return "auto";
}

RendererChoice choose_renderer(RendererKind asked, std::string_view variable, const DisplayFacts& display) {
    if (asked != RendererKind::Automatic)
        return {asked, std::string("asked for with --renderer ") + renderer_kind_name(asked)};
    std::string note;
    if (!variable.empty()) {
        const auto forced = parse_renderer_kind(variable);
        if (forced && *forced != RendererKind::Automatic)
            return {*forced, std::string("asked for with ") + kRendererVariable + "=" + std::string(variable)};
        // An unknown word does not stop the choice: it is noted in the reason. A plain "auto"
        // falls through without a note.
        if (!forced)
            note =
                std::string("; ") + kRendererVariable + "=" + std::string(variable) + " is not auto, gpu or software";
    }
    // Tested before has_gpu, so such a driver gets software even if a GPU is reported.
    if (display.draws_nowhere)
        return {RendererKind::Software, "the " + display.video_driver + " video driver draws nowhere" + note};
    if (display.has_gpu) return {RendererKind::Gpu, display.why + note};
    return {RendererKind::Software, display.why + note};
}

}   // namespace engine::sdl
