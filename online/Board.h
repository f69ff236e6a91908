#pragma once
// The global board: two entries ("Ouverture", "Temps") whose totals all players share, read
// and written with plain GET requests that carry no header of the game's own.
//
//   read:  {board_url}/lb/{public code}/pipe-get/{entry}       answer: ENTRY|TOTAL|UPDATED
//   write: {board_url}/lb/{private code}/add-pipe/{entry}/{total}
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/http.h"
#include "engine/settings.h"

namespace emblem::board {

/// What the second field of a read answer holds.
struct Total {
    enum class Kind {
        Value,           // `value` is the entry's total
        NoSecondField,   // fewer than two "|"-separated fields (an entry never written is empty)
        NotInteger,      // a second field that is not a decimal 32-bit integer
    };
    Kind kind = Kind::NoSecondField;
    std::int32_t value = 0;
};
/// Reads a read answer: the second "|"-separated field, blanks around it ignored.
Total ParseTotal(std::string_view reply);

/// True when both codes are set; without them nothing is sent to the board.
bool Configured(const engine::ServiceSettings& settings);
std::string ReadUrl(const engine::ServiceSettings& settings, std::string_view entry);
std::string WriteUrl(const engine::ServiceSettings& settings, std::string_view entry, std::int64_t total);

/// Starts a board request; without codes, a transfer that has already failed as a
/// connection error, and nothing leaves the machine.
std::shared_ptr<engine::http::Transfer> Start(engine::http::Http& http, const engine::ServiceSettings& settings,
                                              std::string url);

}   // namespace emblem::board
