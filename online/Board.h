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

#include "engine/engine.h"
#include "engine/http.h"
#include "engine/prefs.h"
#include "engine/settings.h"
#include "engine/task.h"

namespace emblem::board {

/// What the second field of a read answer holds.
struct Total {
    enum class Kind {
        Value,           // `value` is the entry's total
        NoSecondField,   // fewer than two "|"-separated fields (an entry never written is empty)
        NotInteger,      // a second field that is not a decimal 32-bit integer
        Garbled,         // a first field that does not name the entry read (a bar lost on the
                         // way, or another entry's answer)
    };
    Kind kind = Kind::NoSecondField;
    std::int32_t value = 0;
};
/// Reads the answer of a read of `entry`: the second "|"-separated field, blanks around it
/// ignored, of an answer whose first field names the entry. Fields after the third (the time of
/// the last write) are ignored.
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

/// One entry as its counter updates it.
struct Entry {
    const char* name;          // the board's entry, e.g. "Ouverture"
    const char* pending_key;   // the saved count of what waits on this device
    /// What each update adds of its own besides what waits (an open: 1; play time: 0, its
    /// seconds are counted into the pending key as they pass). A failed update leaves it waiting.
    std::int32_t share = 0;
    /// Logged with the pending count before the total read ("OUVERTURE = 2"); null: not logged.
    const char* pending_line = nullptr;
    // The warnings of a read answer that gives no total to build a write from.
    const char* no_total = "";      // fewer than two fields
    const char* garbled = "";       // a first field that names another entry
    const char* not_integer = "";   // a second field that is not an integer
};

/// The counter of one entry.
class Counter {
public:
    explicit constexpr Counter(Entry entry) : entry_(entry) {}

    /// One update: reads the entry's total, writes it back with what waits on this device and
    /// the update's share, and keeps in the pending key whatever did not get there. A write whose
    /// answer never came is settled by the next read. `finished`, when given, is set once the
    /// update has ended. The counter must outlive the task.
    engine::Task Update(engine::Engine& game, std::shared_ptr<bool> finished = nullptr) const;

private:
    Entry entry_;
};

}   // namespace emblem::board
