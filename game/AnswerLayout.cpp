/*
 * Assigns a row to each character of a name, keeping words whole where it can and otherwise
 * filling the rows in order.
 */
#include "game/AnswerLayout.h"

#include <algorithm>
#include <string>

#include "game/Logos.h"
#include "game/UiAccess.h"

namespace emblem {

namespace {

// With 8 to a row, slot 9 goes to row 9 / 8 = 1. Slots beyond the last row all stay on it.
std::vector<SlotPlace> InOrder(std::size_t slots, int perRow, int rows) {
    std::vector<SlotPlace> places(slots);
    for (std::size_t p = 0; p < slots; ++p) places[p].row = std::min(static_cast<int>(p) / perRow, rows - 1);
    return places;
}

}   // namespace

std::vector<SlotPlace> AnswerRows(std::string_view name, int perRow, int rows) {
    const std::size_t slots = uiaccess::CharacterCount(name);
    const std::vector<std::string> words = SplitAtBlanks(std::string(name));
    if (perRow <= 0 || rows <= 0) return std::vector<SlotPlace>(slots);
    if (words.size() > 6) return InOrder(slots, perRow, rows);

    std::vector<SlotPlace> places;
    int row = 0, used = 0;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const int length = static_cast<int>(uiaccess::CharacterCount(words[k]));
        if (k > 0) {
            // The blank stays beside the word before it; where the next word does not fit,
            // the rows break there.
            if (used + 1 + length <= perRow) {
                places.push_back({row, false});
                ++used;
            } else {
                // With 8 to a row, 5 used and a word of 3 next, 5 + 1 + 3 = 9 does not fit.
                places.push_back({row, true});
                ++row;
                used = 0;
            }
        }
        for (int c = 0; c < length; ++c) {
            if (used == perRow) {
                ++row;
                used = 0;
            }
            places.push_back({row, false});
            ++used;
        }
    }
    // The sizes differ when words and single blanks do not add up to the name.
    if (row >= rows || places.size() != slots) return InOrder(slots, perRow, rows);
    return places;
}

}   // namespace emblem
