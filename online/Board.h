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
#include "engine/prefs.h"
#include "engine/settings.h"

namespace emblem::board {

/// What the second field of a read answer holds.
struct Total {
    enum class Kind {
        Value,           // `value` is the entry's total
        NoSecondField,   // fewer than two "|"-separated fields (an entry never written is empty)
        NotInteger,      // a second field that is not a decimal 32-bit integer
        Garbled,         // not ENTRY|TOTAL|UPDATED of the entry read (a first field of its own,
                         // or a field more or less): changed on the way
    };
    Kind kind = Kind::NoSecondField;
    std::int32_t value = 0;
};
/// Reads the answer of a read of `entry`: the second "|"-separated field, blanks around it
/// ignored, of an answer of three fields whose first names the entry.
Total ParseTotal(std::string_view reply, std::string_view entry);

/// True when both codes are set; without them nothing is sent to the board.
bool Configured(const engine::ServiceSettings& settings);
std::string ReadUrl(const engine::ServiceSettings& settings, std::string_view entry);
std::string WriteUrl(const engine::ServiceSettings& settings, std::string_view entry, std::int64_t total);

/// A write whose answer never came (no answer, or one the game could not read) may or may not
/// have reached the board. It is kept on the device with the share it carried until the next
/// read of the entry settles it: a board that holds the total written took the write.
///
/// NOTE: another device's write between the two reads hides a taken write (its share is then
/// added again); the board's read-then-write already loses shares in that race.
void RememberUnanswered(engine::Prefs& prefs, std::string_view entry, std::int64_t total, std::int32_t share);
/// Settles a remembered write against the total just read: the share the board already holds
/// (0 when it did not take the write, or none was remembered). The record is cleared.
std::int32_t SettleUnanswered(engine::Prefs& prefs, std::string_view entry, std::int32_t total);
/// True when a write's outcome says nothing of whether the board took it.
bool Unanswered(engine::http::Outcome outcome);

/// Starts a board request; without codes, a transfer that has already failed as a
/// connection error, and nothing leaves the machine.
std::shared_ptr<engine::http::Transfer> Start(engine::http::Http& http, const engine::ServiceSettings& settings,
                                              std::string url);

}   // namespace emblem::board
