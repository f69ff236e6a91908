// Setting a text into a picture: one call into SDL_ttf when the game's font has every letter
// (nearly always), else runs of the game's font and of fallback fonts put side by side on one
// baseline, and wrapped into lines by the game's own word wrap.
#include <algorithm>

#include "caches.h"
#include "fonts.h"

namespace engine::sdl::detail {

namespace {

int wrapped_align(ui::Text::Align align) {
    switch (align) {
    case ui::Text::Align::Left: return TTF_WRAPPED_ALIGN_LEFT;
    case ui::Text::Align::Center: return TTF_WRAPPED_ALIGN_CENTER;
    case ui::Text::Align::Right: return TTF_WRAPPED_ALIGN_RIGHT;
    }
    return TTF_WRAPPED_ALIGN_CENTER;
}

// The first letter with a clear direction decides. Digits, spaces and punctuation are passed over,
// so a Hebrew word after "123" still gives true, but after "abc" gives false.
bool starts_right_to_left(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        // Moves offset past the character; the loop has no other step.
        const char32_t c = next_code_point(text, offset);
        if (is_right_to_left(c)) return true;
        // Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 'a' (0x61).
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return false;
        // Accented Latin, Greek and Cyrillic fall in this range, which ends where the Hebrew block
        // begins.
        if (c >= 0xC0 && c < 0x590) return false;
    }
    return false;
}

SurfacePtr blank_surface(int width, int height) {
    // At least 1 x 1, and transparent, since SDL clears a new surface to zero.
    return SurfacePtr(
        SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32, SDL_PIXELFORMAT_ARGB8888));
}

void copy_into(SDL_Surface& piece, SDL_Surface& out, int x, int y) {
    // Copies colour and alpha as they are; blending onto the transparent surface would alter the
    // soft letter edges.
    SDL_SetSurfaceBlendMode(&piece, SDL_BLENDMODE_NONE);
    SDL_Rect to{x, y, piece.w, piece.h};
    SDL_BlitSurface(&piece, nullptr, &out, &to);
}

// One line of runs on a shared baseline; an RTL paragraph puts its runs from the right.
SurfacePtr compose_line(const std::vector<TextRun>& runs, SDL_Color colour, bool right_to_left) {
    struct Piece {
        SurfacePtr surface;
        int ascent;
    };
    std::vector<Piece> pieces;
    int ascent = 0, below = 0, width = 0;
    for (const TextRun& run : runs) {
        if (run.text.empty()) continue;
        if (run.right_to_left) TTF_SetFontDirection(run.font, TTF_DIRECTION_RTL);
        SurfacePtr surface(TTF_RenderUTF8_Blended(run.font, run.text.c_str(), colour));
        // Put back at once, because the same font object is used for other runs.
        if (run.right_to_left) TTF_SetFontDirection(run.font, TTF_DIRECTION_LTR);
        // A run that fails to render is left out and the rest of the line is kept.
        if (!surface) continue;
        const int run_ascent = TTF_FontAscent(run.font);
        ascent = std::max(ascent, run_ascent);
        // Ascent and descent are maximised apart, so the line can be taller than any one run:
        // ascents 30 and 36 with heights 40 and 44 give 36 + 10 = 46, and the first run is placed
        // 6 down.
        below = std::max(below, surface->h - run_ascent);
        width += surface->w;
        pieces.push_back({std::move(surface), run_ascent});
    }
    if (pieces.empty()) return nullptr;
    if (right_to_left) std::reverse(pieces.begin(), pieces.end());
    SurfacePtr out = blank_surface(width, ascent + below);
    if (!out) return nullptr;
    int x = 0;
    for (Piece& piece : pieces) {
        copy_into(*piece.surface, *out, x, ascent - piece.ascent);
        x += piece.surface->w;
    }
    return out;
}

// Splits the text into runs just as drawing does, so the wrap decisions fit the widths drawn. A
// run that cannot be measured counts as zero.
int measure(Fonts& fonts, std::string_view text, ui::Text::Weight weight, int size) {
    int width = 0;
    for (const TextRun& run : fonts.runs(text, weight, size)) {
        int w = 0;
        if (TTF_SizeUTF8(run.font, run.text.c_str(), &w, nullptr) == 0) width += w;
    }
    return width;
}

}   // namespace

SurfacePtr render_line(Fonts& fonts, const std::string& text, ui::Text::Weight weight, int size, SDL_Color colour) {
    // A null result means the font or the rendering failed, or that no run gave a picture.
    if (fonts.covers(text, weight)) {
        TTF_Font* font = fonts.primary(weight, size);
        return font ? SurfacePtr(TTF_RenderUTF8_Blended(font, text.c_str(), colour)) : nullptr;
    }
    return compose_line(fonts.runs(text, weight, size), colour, starts_right_to_left(text));
}

SurfacePtr render_wrapped(Fonts& fonts, const std::string& text, ui::Text::Weight weight, int size, SDL_Color colour,
                          int box_width, ui::Text::Align align) {
    TTF_Font* font = fonts.primary(weight, size);
    if (!font) return nullptr;
    if (fonts.covers(text, weight)) {
        // The alignment stays with the font, so it is set before each wrapped render.
        TTF_SetFontWrappedAlign(font, wrapped_align(align));
        return SurfacePtr(TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), colour, static_cast<Uint32>(box_width)));
    }
    // Greedy word wrap: as many words on a line as fit, a word too long for any line alone.
    std::vector<std::string> lines;
    std::size_t paragraph_start = 0;
    // The <= matters: "a\n" gives a second, empty line, and an empty text still gives one line, so
    // lines is not empty below.
    while (paragraph_start <= text.size()) {
        std::size_t paragraph_end = text.find('\n', paragraph_start);
        if (paragraph_end == std::string::npos) paragraph_end = text.size();
        std::string line;
        std::size_t word_start = paragraph_start;
        while (word_start <= paragraph_end) {
            std::size_t word_end = text.find(' ', word_start);
            // The next space may lie in a later paragraph, so the word is cut off at this one's
            // end.
            if (word_end == std::string::npos || word_end > paragraph_end) word_end = paragraph_end;
            const std::string word = text.substr(word_start, word_end - word_start);
            const std::string longer = line.empty() ? word : line + ' ' + word;
            // A line's first word is taken without measuring, so a very long word can make the
            // picture wider than the box.
            if (!line.empty() && measure(fonts, longer, weight, size) > box_width) {
                lines.push_back(line);
                line = word;
            } else {
                line = longer;
            }
            word_start = word_end + 1;
        }
        lines.push_back(line);
        paragraph_start = paragraph_end + 1;
    }

    const bool right_to_left = starts_right_to_left(text);
    std::vector<SurfacePtr> rendered;
    int width = 0;
    for (const std::string& line : lines) {
        // An empty line has no picture but keeps its place, so blank lines still take up height.
        rendered.push_back(line.empty() ? nullptr
                                        : compose_line(fonts.runs(line, weight, size), colour, right_to_left));
        if (rendered.back()) width = std::max(width, rendered.back()->w);
    }
    const int skip = TTF_FontLineSkip(font);
    // The last line counts with its full height: three lines with skip 40 and height 38 give 118.
    const int height = skip * static_cast<int>(lines.size() - 1) + TTF_FontHeight(font);
    SurfacePtr out = blank_surface(width, height);
    if (!out) return nullptr;
    for (std::size_t i = 0; i < rendered.size(); ++i) {
        if (!rendered[i]) continue;
        const int spare = width - rendered[i]->w;
        // Aligned within the widest line, not the box; draw_item() then places the whole block. A
        // line of 200 in a width of 300 starts at 0, 50 or 100.
        const int x = align == ui::Text::Align::Left ? 0 : align == ui::Text::Align::Right ? spare : spare / 2;
        copy_into(*rendered[i], *out, x, skip * static_cast<int>(i));
    }
    return out;
}

}   // namespace engine::sdl::detail
