// The device identifier kept beside the saved preferences.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/device_id.h"

namespace {

namespace fs = std::filesystem;

struct DeviceIdTest : ::testing::Test {
    fs::path folder;
    // mkdtemp replaces the six X characters inside the string's own buffer and creates the folder,
    // so pattern holds the real path only after the call.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "emblem-device-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }
};

TEST_F(DeviceIdTest, AStoreKeepsItsOwnRandomIdentifierAcrossRuns) {
    // Neither store file is created here: the identifier's file is derived from the path alone, so
    // two paths in one folder give two identifiers.
    const fs::path store = folder / "prefs.sqlite", other = folder / "second.sqlite";
    auto first = engine::try_load_device_id(store);
    ASSERT_TRUE(first.ok()) << first.error();
    // regex_match tests the whole string, so this asks for exactly 32 lowercase hexadecimal digits
    // with nothing around them.
    EXPECT_TRUE(std::regex_match(first.value(), std::regex("[0-9a-f]{32}"))) << first.value();
    EXPECT_TRUE(fs::exists(engine::device_id_file(store)));

    // The second load has to return what the first one stored; a newly drawn random value would
    // differ.
    EXPECT_EQ(engine::try_load_device_id(store).value(), first.value());
    EXPECT_NE(engine::try_load_device_id(other).value(), first.value()) << "another store is another device";
}

TEST_F(DeviceIdTest, AFileThatDoesNotHoldAnIdentifierIsReplacedByANewOne) {
    const fs::path store = folder / "prefs.sqlite";
    // Too short and with characters outside 0-9 and a-f, so it cannot pass as an identifier.
    std::ofstream(engine::device_id_file(store)) << "emblem-12345";
    auto id = engine::try_load_device_id(store);
    ASSERT_TRUE(id.ok());
    EXPECT_TRUE(std::regex_match(id.value(), std::regex("[0-9a-f]{32}")));
    // Loading again gives the same value, which shows that the replacement was written to disk and
    // not just returned.
    EXPECT_EQ(engine::try_load_device_id(store).value(), id.value());
}

// The identifier is the device's whole login secret: readable by its owner only, whatever the
// umask, and a file an older game left readable to all is tightened.
TEST_F(DeviceIdTest, TheIdentifierFileIsReadableByItsOwnerOnly) {
    const fs::path store = folder / "prefs.sqlite";
    // With this umask a file created in the usual way ends up as 0644, so finding 0600 shows that
    // the loader restricts the mode itself. The umask belongs to the whole process, hence the
    // saved value.
    const mode_t umask_before = ::umask(022);
    auto mode = [&] {
        struct stat status {};
        EXPECT_EQ(::stat(engine::device_id_file(store).c_str(), &status), 0);
        // The mask drops the file type bits and leaves the nine permission bits.
        return status.st_mode & 0777;
    };
    auto made = engine::try_load_device_id(store);
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(mode(), 0600u);
    // Opens the file to other readers again. The next load must restore 0600 and still return the
    // same identifier, not replace it.
    ASSERT_EQ(::chmod(engine::device_id_file(store).c_str(), 0644), 0);
    EXPECT_EQ(engine::try_load_device_id(store).value(), made.value());
    EXPECT_EQ(mode(), 0600u);
    ::umask(umask_before);
}

}   // namespace
