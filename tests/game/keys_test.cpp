// The saved-preference keys and online paths of levels and logos, from the one description
// of the two categories.
#include <gtest/gtest.h>

#include "game/Keys.h"

namespace {

using namespace emblem;

TEST(Keys, EveryKeyOfALevelOrALogoHasItsSavedForm) {
    const std::pair<std::string, std::string> cases[] = {
        {keys::FoundFlag(kClassic, 2, 12), "isLogoniv2lock12"},
        {keys::FoundFlag(kModes, kModes.LevelNumberOf(2), 0), "isLogoModesniv3lock0"},
        {keys::FoundFlagPrefix(kClassic, 10), "isLogoniv10lock"},
        {keys::UnlockFlag(kClassic, 2), "isUnlockNiv2"},
        {keys::UnlockFlag(kModes, 5), "isUnlockModesNiv5"},
        {keys::LevelFoundCounter(kClassic, 9), "LogosCountDeblockOnNiv9"},
        {keys::LevelFoundCounter(kModes, 2), "LogosCountDeblockOnNivModes2"},
        {keys::CategoryTotal(kClassic), "LogosFindCountTotal"},
        {keys::CategoryTotal(kModes), "LogosFindCountTotalModes"},
        {keys::PendingStatistic(3, keys::StatisticBlock(7)), "30"},
        {keys::PendingStatistic(10, keys::StatisticBlock(15)), "101"},
        {keys::StatisticName(7, "1"), "Logo7-1"},
        {keys::CounterPath(kClassic, 3, 7), "StatsLogos/LogoFindNiv03/7"},
        {keys::CounterPath(kClassic, 10, 0), "StatsLogos/LogoFindNiv10/0"},
        {keys::CounterPath(kModes, kModes.LevelNumberOf(4), 2), "StatsLogosModes/LogoFindNiv05/2"},
        {keys::CounterLevelSegment(123), "LogoFindNiv123"},
    };
    for (const auto& [built, expected] : cases) EXPECT_EQ(built, expected);
}

TEST(Keys, LevelNumbersFollowEachCategorysNumberingOfNivActu) {
    EXPECT_EQ(kClassic.LevelNumberOf(3), 3);
    EXPECT_EQ(kModes.LevelNumberOf(0), 1);
    EXPECT_EQ(kClassic.NivActuOf(0), 1);
    EXPECT_EQ(kModes.NivActuOf(4), 4);
    EXPECT_EQ(keys::FoundFlag(kClassic, std::int64_t{2147483647} + 1, 0), "isLogoniv2147483648lock0")
        << "no level number wraps into another level's key";
}

}   // namespace
