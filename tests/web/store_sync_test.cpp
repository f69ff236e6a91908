// The web page copies the store to the browser after the frames that wrote to it, grouped,
// one copy at a time, and at once when the page is hidden.
#include <gtest/gtest.h>

#include "engine/web/sync_schedule.h"
#include "engine/web/watched_prefs.h"

namespace {

using engine::web::SyncSchedule;
using engine::web::WatchedPrefs;

// A store whose commits fail while `failing` is set (a full disk, a broken file).
class FlakyPrefs final : public engine::Prefs {
public:
    bool* failing;
    explicit FlakyPrefs(bool* failing_flag) : failing(failing_flag) {}
    std::int32_t get_int(std::string_view key) const override { return memory.get_int(key); }
    void set_int(std::string_view key, std::int32_t value) override { memory.set_int(key, value); }
    engine::Status commit() override {
        if (*failing) return engine::Error{"disk full"};
        return memory.commit();
    }
    engine::MemoryPrefs memory;
};

TEST(WatchedPrefsTest, CountsOnlyCommitsThatWroteAChange) {
    bool failing = false;
    WatchedPrefs prefs(std::make_unique<FlakyPrefs>(&failing));
    ASSERT_TRUE(prefs.commit().ok());
    EXPECT_EQ(prefs.changes(), 0u) << "a commit of nothing";

    prefs.set_int("LogosFindCountTotal", 1);
    prefs.set_int("LogosFindCountTotal", 2);
    ASSERT_TRUE(prefs.commit().ok());
    EXPECT_EQ(prefs.changes(), 1u) << "two writes in one frame are one change";
    EXPECT_EQ(prefs.get_int("LogosFindCountTotal"), 2);

    prefs.set_int("LogosFindCountTotal", 2);
    ASSERT_TRUE(prefs.commit().ok());
    EXPECT_EQ(prefs.changes(), 1u) << "writing the value it has changes nothing";

    failing = true;
    prefs.set_int("isUnlockNiv2", 1);
    EXPECT_FALSE(prefs.commit().ok());
    EXPECT_EQ(prefs.changes(), 1u) << "a failed commit is not on disk";
    failing = false;
    ASSERT_TRUE(prefs.commit().ok());
    EXPECT_EQ(prefs.changes(), 2u) << "the next commit writes what failed";
}

TEST(SyncScheduleTest, GroupsFramesAndCopiesOneAtATime) {
    SyncSchedule schedule(0.5);
    EXPECT_FALSE(schedule.due(0, 0.0)) << "nothing changed";
    // A burst of frames that write: one copy, half a second after the first change.
    EXPECT_FALSE(schedule.due(1, 1.0));
    EXPECT_FALSE(schedule.due(3, 1.3));
    ASSERT_TRUE(schedule.due(4, 1.5));
    schedule.started(4);
    EXPECT_FALSE(schedule.due(5, 3.0)) << "never two copies at a time";
    EXPECT_FALSE(schedule.finished(true, 5)) << "not hidden: the next copy waits for its frames";
    EXPECT_EQ(schedule.stored(), 4u);
    // The change made during the copy waits its own half second.
    EXPECT_FALSE(schedule.due(5, 3.1));
    EXPECT_TRUE(schedule.due(5, 3.6));
}

TEST(SyncScheduleTest, FailedCopyIsTriedAgainAndHidingCopiesAtOnce) {
    SyncSchedule schedule(0.5);
    EXPECT_FALSE(schedule.due(2, 0.0));
    EXPECT_TRUE(schedule.due_now(2)) << "hidden: no waiting";
    schedule.started(2);
    EXPECT_FALSE(schedule.finished(false, 2));
    EXPECT_EQ(schedule.stored(), 0u);
    EXPECT_FALSE(schedule.due(2, 0.1));
    EXPECT_TRUE(schedule.due(2, 0.6)) << "what failed is copied again";
    schedule.started(2);
    EXPECT_FALSE(schedule.finished(true, 2));
    EXPECT_FALSE(schedule.due_now(2)) << "nothing new to copy";
}

TEST(SyncScheduleTest, HiddenDuringACopyCopiesAgainWhenItEnds) {
    SyncSchedule schedule(0.5);
    schedule.started(1);
    EXPECT_FALSE(schedule.due_now(2)) << "never two copies at a time";
    EXPECT_TRUE(schedule.finished(true, 2)) << "the change made before hiding is owed at once";
    EXPECT_EQ(schedule.stored(), 1u);
    schedule.started(2);
    EXPECT_FALSE(schedule.finished(true, 2));
    EXPECT_EQ(schedule.stored(), 2u);
    // Hidden during a copy that already holds everything: nothing more is owed.
    schedule.started(3);
    EXPECT_FALSE(schedule.due_now(3));
    EXPECT_FALSE(schedule.finished(true, 3));
}

}   // namespace
