#pragma once
// The fonts texts are set in (internal): the game's two weights and, for letters they lack
// (emoji, Hebrew, ...), fallback fonts found on the system. Each font file is opened once and
// set to whatever size a text needs, so the number of open fonts stays the same however many
// sizes the window has been drawn at.
#include <SDL_ttf.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sdl/renderer.h"
#include "engine/ui.h"

namespace engine::sdl::detail {

/// The next code point of `text` from `offset` (moved past it); U+FFFD for a malformed byte.
char32_t next_code_point(std::string_view text, std::size_t& offset);
/// Letters of scripts written right to left (Hebrew, Arabic and their neighbours).
bool is_right_to_left(char32_t code_point);

/// A piece of a text set in one font.
struct TextRun {
    std::string text;
    TTF_Font* font = nullptr;
    bool right_to_left = false;
};

class Fonts {
public:
    Fonts(std::filesystem::path folder, std::vector<FontFiles> fallbacks);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    /// Opens the game's two fonts; the error names the file that failed.
    Status try_open();

    /// The game's font of that weight, set to `pixel_size`.
    TTF_Font* primary(ui::Text::Weight weight, int pixel_size);
    /// Splits `text` into runs of one font each, at `pixel_size`: the game's font wherever it
    /// has the letter, else the first fallback that has it. Blanks and punctuation stay in the
    /// run they are in when its font has them, so a Hebrew sentence stays one run.
    std::vector<TextRun> runs(std::string_view text, ui::Text::Weight weight, int pixel_size);
    /// True when the game's font has every letter of `text`.
    bool covers(std::string_view text, ui::Text::Weight weight);

    /// Font files open now (for the tests: it never grows with the sizes drawn).
    int open_count() const;

private:
    struct Face {
        std::filesystem::path file;
        TTF_Font* font = nullptr;
        int size = 0;
        bool tried = false;   // a fallback is opened the first time a letter needs it
    };
    TTF_Font* sized(Face& face, int pixel_size);
    Face& primary_face(ui::Text::Weight weight) { return weight == ui::Text::Weight::Bold ? bold_ : regular_; }

    Face regular_, bold_;
    std::vector<Face> fallback_regular_, fallback_bold_;
};

}   // namespace engine::sdl::detail
