// The page's glue without a browser: store copies started by frames, by hiding and by a copy
// that ends owing another; the page hidden and shown; the console's answers as one text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/web/console_bridge.h"
#include "engine/web/page_visibility.h"
#include "engine/web/store_copies.h"

namespace {

using engine::web::ConsoleBridge;
using engine::web::FrameClock;
using engine::web::PageVisibility;
using engine::web::StoreCopies;

// A browser whose store copies end when the test says so.
struct FakeBrowser final : engine::web::PageControls {
    std::uint64_t changes = 0;
    std::vector<std::function<void(bool)>> copies;   // the copies still running, oldest first
    int copies_started = 0;
    std::vector<std::string> calls;

    // Both callbacks hold this object's address, so a FakeBrowser must stay where it was built.
    // The last argument is the wait in seconds between a change and its copy.
    StoreCopies store{[this](std::function<void(bool)> done) {
                          ++copies_started;
                          copies.push_back(std::move(done));
                      },
                      [this] { return changes; }, 0.5};

    // Ends the oldest running copy; there must be one. The callback leaves the list before it is
    // called, because done may start a copy that is owed, which pushes onto the same list and
    // could move its elements.
    void end_copy(bool ok) {
        auto done = std::move(copies.front());
        copies.erase(copies.begin());
        done(ok);
    }
    void pause_sound(bool paused) override { calls.push_back(paused ? "sound off" : "sound on"); }
    void pause_frames(bool paused) override { calls.push_back(paused ? "frames off" : "frames on"); }
};

TEST(StoreCopiesTest, FramesGroupChangesAndAFailedCopyIsTriedAgain) {
    FakeBrowser page;
    page.store.copy_now();
    EXPECT_EQ(page.copies_started, 1) << "a new store is copied at once";
    page.end_copy(true);
    EXPECT_EQ(page.store.describe(), "changes 0 stored 0");

    page.changes = 2;
    // This frame is the first to see the new count, so the half second runs from 1.0: 1.4 is too
    // early and 1.5 is due.
    page.store.frame(1.0);
    page.store.frame(1.4);
    EXPECT_EQ(page.copies_started, 1) << "changes wait half a second";
    page.store.frame(1.5);
    ASSERT_EQ(page.copies_started, 2);
    EXPECT_EQ(page.store.describe(), "changes 2 stored 0 copying");
    page.changes = 3;
    page.store.frame(5.0);
    EXPECT_EQ(page.copies_started, 2) << "never two copies at a time";
    // A failure leaves stored at 0. The wait is served again, from 5.1 to 5.6, and the retry takes
    // the count at its own start, 3, not the 2 of the failed copy.
    page.end_copy(false);
    EXPECT_EQ(page.store.describe(), "changes 3 stored 0");
    page.store.frame(5.1);
    page.store.frame(5.6);
    ASSERT_EQ(page.copies_started, 3) << "what failed is copied again";
    page.end_copy(true);
    EXPECT_EQ(page.store.describe(), "changes 3 stored 3");
}

TEST(StoreCopiesTest, AStoreThatCouldNotBeReadIsNeverCopied) {
    FakeBrowser page;
    // After this nothing may start a copy: not a direct request, nor frames past the wait, nor
    // hiding. A copy would put a folder that never received the saved progress in place of what
    // the browser holds.
    page.store.keep_none();
    page.changes = 4;
    page.store.copy_now();
    page.store.frame(0.0);
    page.store.frame(9.0);
    page.store.page_hidden();
    EXPECT_EQ(page.copies_started, 0);
}

TEST(PageVisibilityTest, HidingCopiesAtOnceAndStopsSoundAndFrames) {
    FakeBrowser page;
    FrameClock clock(0.1);
    PageVisibility visibility(page, page.store, clock);
    page.changes = 1;
    visibility.set_hidden(true);
    EXPECT_EQ(page.copies_started, 1) << "the browser may end a hidden page without a word";
    EXPECT_EQ(page.calls, (std::vector<std::string>{"sound off", "frames off"}));
    visibility.set_hidden(false);
    EXPECT_EQ(page.calls, (std::vector<std::string>{"sound off", "frames off", "sound on", "frames on"}));
}

TEST(PageVisibilityTest, HiddenDuringACopyCopiesAgainWhenItEnds) {
    FakeBrowser page;
    FrameClock clock;
    PageVisibility visibility(page, page.store, clock);
    page.changes = 1;
    page.store.copy_now();
    page.changes = 2;
    // The running copy started at count 1 and cannot vouch for the second change, so hiding leaves
    // a copy owed instead of starting one alongside.
    visibility.set_hidden(true);
    EXPECT_EQ(page.copies_started, 1);
    // No frame comes while hidden: the copy owed starts from the end of the running one.
    page.end_copy(true);
    ASSERT_EQ(page.copies_started, 2);
    page.end_copy(true);
    EXPECT_EQ(page.store.describe(), "changes 2 stored 2");
    EXPECT_EQ(page.copies_started, 2);
}

TEST(FrameClockTest, StallsAreBoundedAndHiddenTimeDoesNotCount) {
    using Clock = FrameClock::Clock;
    FrameClock clock(0.1);
    const Clock::time_point start{};
    EXPECT_DOUBLE_EQ(clock.tick(start), 1.0 / 60) << "the first frame is one refresh";
    EXPECT_DOUBLE_EQ(clock.tick(start + std::chrono::milliseconds(20)), 0.02);
    // 4.98 seconds have passed since the last tick, cut to the limit given to the clock.
    EXPECT_DOUBLE_EQ(clock.tick(start + std::chrono::seconds(5)), 0.1) << "a stall";
    EXPECT_DOUBLE_EQ(clock.tick(start + std::chrono::seconds(4)), 0.0) << "a clock that went back";
    // Drops the last time, so the next tick counts as a first frame instead of a stall cut to 0.1.
    clock.forget();
    EXPECT_DOUBLE_EQ(clock.tick(start + std::chrono::hours(1)), 1.0 / 60) << "an hour hidden";
    // The clock's own time is the sum of the steps it gave, about 0.153, not the hour that passed.
    EXPECT_DOUBLE_EQ(clock.now(), 1.0 / 60 + 0.02 + 0.1 + 1.0 / 60);
}

TEST(ConsoleBridgeTest, AnswersAreLinesEndedByBreaks) {
    ConsoleBridge bridge;
    EXPECT_STREQ(bridge.answer("time"), "error: the game has not started\n");
    std::string seen;
    bridge.attach([&seen](std::string_view line) -> std::vector<std::string> {
        seen = std::string(line);
        if (line == "log") return {"info: a", "end"};
        // A list holding one blank line gives a single break, while a list of no lines gives no
        // text at all.
        if (line == "names X") return {""};
        return {};
    });
    EXPECT_STREQ(bridge.answer("log"), "info: a\nend\n");
    EXPECT_EQ(seen, "log");
    EXPECT_STREQ(bridge.answer("names X"), "\n") << "an empty answer line is still a line";
    EXPECT_STREQ(bridge.answer(nullptr), "");
}

}   // namespace
