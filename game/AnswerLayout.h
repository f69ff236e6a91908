#pragma once
// Where the answer slots of a name go on the rows of the puzzle screen: word by word, so that
// rows break between words and a word is split only when it alone is longer than a row.
#include <string_view>
#include <vector>

namespace emblem {

/// The place of one answer slot (one character of the name, blanks included).
struct SlotPlace {
    int row = 0;
    /// A blank where the rows break: it stays a slot of the answer but takes no room.
    bool breakBlank = false;
};

/// The places of every slot of `name`, `perRow` slots to a row on `rows` rows. A name whose
/// words need more rows than there are, or of seven words or more (its blanks are ordinary
/// slots), fills the rows in order, `perRow` to a row.
std::vector<SlotPlace> AnswerRows(std::string_view name, int perRow, int rows);

}   // namespace emblem
