// Device services: random integers, the URL opener and the per-frame back key.
#include <gtest/gtest.h>

#include <set>

#include "engine/device.h"

namespace {

// The five possible values are collected in a set, so 2000 draws must hit both -2 and 2 while none
// reaches 3, the excluded end.
TEST(Device, RandomRangeStaysWithinTheHalfOpenRangeAndReachesBothEnds) {
    engine::Device device;
    device.seed_random(7);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int value = device.random_range(-2, 3);
        ASSERT_GE(value, -2);
        ASSERT_LT(value, 3);
        seen.insert(value);
    }
    EXPECT_EQ(seen, (std::set<int>{-2, -1, 0, 1, 2}));
    EXPECT_EQ(device.random_range(5, 5), 5) << "an empty range gives its start";
    // An end below the start, 1 against 5, is treated like the empty range and gives the start.
    EXPECT_EQ(device.random_range(5, 1), 5);
}

TEST(Device, TheSameSeedGivesTheSameSequence) {
    engine::Device first, second;
    first.seed_random(42);
    second.seed_random(42);
    // With a million possible values, twenty equal pairs cannot plausibly come from chance.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(first.random_range(0, 1000000), second.random_range(0, 1000000));
}

TEST(Device, OpenedAddressesAreRecordedAndHandedToTheOpener) {
    engine::Device device;
    // No opener is set yet, so this address is recorded but handed to nobody.
    device.open_url("https://example.invalid/a");
    std::vector<std::string> opened;
    device.set_url_opener([&](const std::string& url) { opened.push_back(url); });
    device.open_url("https://example.invalid/b");
    EXPECT_EQ(device.take_opened_urls(),
              (std::vector<std::string>{"https://example.invalid/a", "https://example.invalid/b"}));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.invalid/b"}));
    // Taking the addresses empties the record.
    EXPECT_TRUE(device.take_opened_urls().empty());
}

}   // namespace
