/*
 * Holds the game's two faces and their fallbacks, and splits a text into runs of one font and one
 * direction. The game's faces must be opened successfully before a text is split, while a fallback
 * is opened the first time a letter needs it. Faces are shared and resized in place, so a font
 * pointer has the size asked for last and is valid only as long as the Fonts object. SDL_ttf has
 * to be running for that whole time.
 */
#include "fonts.h"

#include <cstdlib>
#include <system_error>

namespace engine::sdl::detail {

namespace {

const char* font_file(ui::Text::Weight weight) {
    return weight == ui::Text::Weight::Bold ? "Quicksand-Bold.ttf" : "Quicksand-Medium.ttf";
}

// Blanks, digits and punctuation: they take the direction and the font of the letters around them.
bool is_neutral(char32_t c) {
    // Setting bit 0x20 folds capitals onto small letters ('Q', 0x51, becomes 0x71), so one range
    // test serves both.
    return c < 0x80 ? !((c | 0x20) >= 'a' && (c | 0x20) <= 'z') : (c >= 0x2000 && c <= 0x206F);
}

}   // namespace

// Reads one UTF-8 character at `offset`, which must lie inside the text, and moves past it.
// Malformed input gives U+FFFD but still advances by at least one byte, so loops over a text end.
char32_t next_code_point(std::string_view text, std::size_t& offset) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(offset);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || offset + static_cast<std::size_t>(length) > text.size()) {
        ++offset;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead byte. For C3 A9 the length is 2 and the mask
    // 0x1F, leaving 3; the next byte adds 0x29, which makes 0xE9.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(offset + static_cast<std::size_t>(i));
        if ((next >> 6) != 0x2) {
            // Stops at the byte that broke the sequence, since it may itself begin a good
            // character.
            offset += static_cast<std::size_t>(i);
            return 0xFFFD;
        }
        code = (code << 6) | (next & 0x3F);
    }
    offset += static_cast<std::size_t>(length);
    return code;
}

bool is_right_to_left(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

// Only records paths. Both fallback lists keep the caller's order, which is the order of
// preference in runs().
Fonts::Fonts(std::filesystem::path folder, std::vector<FontFiles> fallbacks) {
    regular_.file = folder / font_file(ui::Text::Weight::Regular);
    bold_.file = folder / font_file(ui::Text::Weight::Bold);
    for (const FontFiles& files : fallbacks) {
        fallback_regular_.push_back(Face{files.regular});
        fallback_bold_.push_back(Face{files.bold.empty() ? files.regular : files.bold});
    }
}

Fonts::~Fonts() {
    for (Face* face : {&regular_, &bold_})
        if (face->font) TTF_CloseFont(face->font);
    for (auto* list : {&fallback_regular_, &fallback_bold_})
        for (Face& face : *list)
            if (face.font) TTF_CloseFont(face.font);
}

// The size 44 is only a start, as sized() sets the one needed. If the second face fails, the first
// stays open until the destructor closes it.
Status Fonts::try_open() {
    for (Face* face : {&regular_, &bold_}) {
        face->tried = true;
        face->font = TTF_OpenFont(face->file.string().c_str(), 44);
        if (!face->font) return Error{"cannot open the font " + face->file.string() + ": " + TTF_GetError()};
        face->size = 44;
        TTF_SetFontHinting(face->font, TTF_HINTING_LIGHT);
    }
    return {};
}

// Gives null when the file can't be opened, and tries that only once per face. If resizing fails,
// the font comes back at its old size, which stays recorded, so the next call tries again.
TTF_Font* Fonts::sized(Face& face, int pixel_size) {
    if (!face.font && !face.tried) {
        face.tried = true;
        face.font = TTF_OpenFont(face.file.string().c_str(), pixel_size);
        if (face.font) {
            face.size = pixel_size;
            TTF_SetFontHinting(face.font, TTF_HINTING_LIGHT);
        }
    }
    if (!face.font) return nullptr;
    // NOTE: a new size empties the font's glyph cache; drawn texts are cached as textures, so
    // this only happens when a text is set for the first time.
    if (face.size != pixel_size && TTF_SetFontSize(face.font, pixel_size) == 0) face.size = pixel_size;
    return face.font;
}

TTF_Font* Fonts::primary(ui::Text::Weight weight, int pixel_size) { return sized(primary_face(weight), pixel_size); }

// Asks the game's face alone, without resizing it, so its glyph cache survives. Control characters
// and an empty text count as covered.
bool Fonts::covers(std::string_view text, ui::Text::Weight weight) {
    TTF_Font* font = primary_face(weight).font;
    if (!font) return false;
    for (std::size_t offset = 0; offset < text.size();) {
        const char32_t c = next_code_point(text, offset);
        if (c >= 0x20 && !TTF_GlyphIsProvided32(font, c)) return false;
    }
    return true;
}

// The runs follow the order of the string, and their texts joined give it back unchanged. A Latin
// word, a space and a Hebrew word make two runs, the space staying with the Latin one.
std::vector<TextRun> Fonts::runs(std::string_view text, ui::Text::Weight weight, int pixel_size) {
    TTF_Font* game_font = primary(weight, pixel_size);
    auto& fallbacks = weight == ui::Text::Weight::Bold ? fallback_bold_ : fallback_regular_;
    const auto font_for = [&](char32_t c) -> TTF_Font* {
        if (c < 0x20 || TTF_GlyphIsProvided32(game_font, c)) return game_font;
        for (Face& face : fallbacks) {
            TTF_Font* font = sized(face, pixel_size);
            if (font && TTF_GlyphIsProvided32(font, c)) return font;
        }
        return game_font;   // nobody has it: the game's font shows its empty box
    };
    std::vector<TextRun> out;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t start = offset;
        const char32_t c = next_code_point(text, offset);
        const std::string_view piece = text.substr(start, offset - start);
        // Checked before font_for, so that a blank or digit stays in a fallback's run when that
        // font has it, even if the game's font has it as well.
        if (!out.empty() && is_neutral(c) && (c < 0x20 || TTF_GlyphIsProvided32(out.back().font, c))) {
            out.back().text += piece;
            continue;
        }
        TTF_Font* font = font_for(c);
        const bool right_to_left = is_right_to_left(c);
        // A neutral character at the very start opens a left-to-right run, so a Hebrew letter
        // after it begins a second run even in the same font.
        if (!out.empty() && out.back().font == font && (is_neutral(c) || out.back().right_to_left == right_to_left)) {
            out.back().text += piece;
        } else {
            out.push_back(TextRun{std::string(piece), font, right_to_left});
        }
    }
    return out;
}

int Fonts::open_count() const {
    int count = (regular_.font ? 1 : 0) + (bold_.font ? 1 : 0);
    for (const auto* list : {&fallback_regular_, &fallback_bold_})
        for (const Face& face : *list) count += face.font ? 1 : 0;
    return count;
}

}   // namespace engine::sdl::detail
