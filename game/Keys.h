#pragma once
// Every saved-preference key and online path that names a level or a logo is built here, from
// one description of the two categories, and nowhere else.
//
// Level numbering differs by category (see nivActu in GameManager.h):
//   classic       level number 1-10; nivActu is the level number
//   special mode  level number 1-5;  nivActu is the level index (level number - 1)
// Keys are plain concatenations with numbers in decimal, no leading zeros.
#include <cstdint>
#include <string>
#include <string_view>

namespace emblem {

/// A category, with everything that tells it apart in keys and paths. Its levels and logos
/// are the catalogue's (game/CategoryState.h).
struct Category {
    bool modes;                            // the special mode
    std::int32_t levels;                   // the levels a catalogue file holds: 10 or 5
    std::string_view foundFlagPrefix;      // + level number + "lock" + logo index
    std::string_view unlockFlagPrefix;     // + level number (2 and up)
    std::string_view levelCounterPrefix;   // + level index
    std::string_view totalKey;             // the category total
    std::string_view counterRoot;          // root segment of the online find counters

    /// The level number (from 1) of a `nivActu` of this category.
    std::int64_t LevelNumberOf(std::int64_t nivActu) const { return modes ? nivActu + 1 : nivActu; }
    /// The `nivActu` of a level index (from 0).
    std::int32_t NivActuOf(std::int32_t levelIndex) const { return modes ? levelIndex : levelIndex + 1; }
};

inline constexpr Category kClassic{
    false, 10, "isLogoniv", "isUnlockNiv", "LogosCountDeblockOnNiv", "LogosFindCountTotal", "StatsLogos"};
inline constexpr Category kModes{true,
                                 5,
                                 "isLogoModesniv",
                                 "isUnlockModesNiv",
                                 "LogosCountDeblockOnNivModes",
                                 "LogosFindCountTotalModes",
                                 "StatsLogosModes"};

/// The category of the special-mode flag.
inline const Category& CategoryOf(bool modes) { return modes ? kModes : kClassic; }

namespace keys {

// Numbers are 64-bit here so that no level or index, however wrong, wraps into another's key.
inline std::string Number(std::int64_t value) { return std::to_string(value); }

/// Found flag of a logo: "isLogoniv3lock7", "isLogoModesniv1lock0".
inline std::string FoundFlag(const Category& category, std::int64_t levelNumber, std::int64_t logoIndex) {
    return std::string(category.foundFlagPrefix) + Number(levelNumber) + "lock" + Number(logoIndex);
}
/// The found-flag prefix of a level ("isLogoniv3lock"): the logo index is appended.
inline std::string FoundFlagPrefix(const Category& category, std::int64_t levelNumber) {
    return std::string(category.foundFlagPrefix) + Number(levelNumber) + "lock";
}
/// Unlock flag of a level (level 1 has none): "isUnlockNiv2", "isUnlockModesNiv5".
inline std::string UnlockFlag(const Category& category, std::int64_t levelNumber) {
    return std::string(category.unlockFlagPrefix) + Number(levelNumber);
}
/// Level found counter: "LogosCountDeblockOnNiv9" for classic level 10.
inline std::string LevelFoundCounter(const Category& category, std::int64_t levelIndex) {
    return std::string(category.levelCounterPrefix) + Number(levelIndex);
}
/// The category total: "LogosFindCountTotal" or "LogosFindCountTotalModes".
inline std::string CategoryTotal(const Category& category) { return std::string(category.totalKey); }

/// The block of ten logos a classic logo index belongs to: '0' (0-9) or '1' (10 and up).
inline char StatisticBlock(std::int64_t logoIndex) { return logoIndex > 9 ? '1' : '0'; }
/// Pending per-logo statistic of a classic level's block: the level then the block ("30",
/// "101").
inline std::string PendingStatistic(std::int64_t levelNumber, char block) { return Number(levelNumber) + block; }
/// The backend statistic of a classic level's block: "Logo3-0".
inline std::string StatisticName(std::int64_t levelNumber, std::string_view block) {
    return "Logo" + Number(levelNumber) + "-" + std::string(block);
}

/// The level segment of a find counter's path: "LogoFindNiv" and the level number with at
/// least two digits ("LogoFindNiv03", "LogoFindNiv10", "LogoFindNiv123").
inline std::string CounterLevelSegment(std::int64_t levelNumber) {
    const std::string digits = Number(levelNumber);
    return "LogoFindNiv" + (digits.size() < 2 ? "0" + digits : digits);
}
/// The find counter of a logo: "StatsLogos/LogoFindNiv03/7", "StatsLogosModes/LogoFindNiv01/0".
inline std::string CounterPath(const Category& category, std::int64_t levelNumber, std::int64_t logoIndex) {
    return std::string(category.counterRoot) + "/" + CounterLevelSegment(levelNumber) + "/" + Number(logoIndex);
}

}   // namespace keys
}   // namespace emblem
