// The player's pictures folder and the copies of captures kept there.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "engine/device.h"
#include "engine/pictures_folder.h"

namespace {

namespace fs = std::filesystem;

class PicturesFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        home = fs::temp_directory_path() / ("emblem-pictures-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home / ".config");
        // HOME is set in the map alone; the environment of the test process stays as it is.
        variables["HOME"] = home.string();
    }
    void TearDown() override { fs::remove_all(home); }
    // Looks each name up when asked, so a reader sees later changes to the map. The text it
    // returns belongs to the map and lasts until that entry is changed or removed, and the reader
    // must not outlive the fixture.
    engine::EnvironmentReader Environment() {
        return [this](const char* name) -> const char* {
            auto found = variables.find(name);
            return found == variables.end() ? nullptr : found->second.c_str();
        };
    }
    void UserDirs(const std::string& text, const fs::path& file = {}) {
        // Opening the stream empties the file, so each call replaces the text before it. The
        // stream is a temporary and closes at the end of the statement, before the folder is
        // looked for.
        std::ofstream(file.empty() ? home / ".config" / "user-dirs.dirs" : file) << text;
    }
    fs::path home;
    std::map<std::string, std::string> variables;
};

TEST_F(PicturesFolderTest, TheEnvironmentThenTheUserDirsFileThenPictures) {
    EXPECT_EQ(engine::find_pictures_folder(Environment()), home / "Pictures") << "nothing said: ~/Pictures";
    // The rows allow blanks before the name and a carriage return after the value, and the last of
    // two settings counts. $HOMEWORK must not be taken for $HOME with more text behind it.
    struct Case {
        const char* file;
        fs::path expected;
    } cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_PICTURES_DIR=\"$HOME/Images\"\n", home / "Images"},
        {"  XDG_PICTURES_DIR=\"/srv/photos\"\r\n", "/srv/photos"},
        {"# XDG_PICTURES_DIR=\"$HOME/Commented\"\n", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", home / "Pictures"},   // the home folder itself: none
        {"XDG_PICTURES_DIR=\"$HOMEWORK\"\n", home / "Pictures"},
        {"XDG_PICTURES_DIR=relative\n", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\n", home / "B"},
    };
    for (const Case& item : cases) {
        UserDirs(item.file);
        EXPECT_EQ(engine::find_pictures_folder(Environment()), item.expected) << item.file;
    }
    // The file under .config still names B, so finding Fotos shows that the other file was read.
    variables["XDG_CONFIG_HOME"] = (home / "elsewhere").string();
    fs::create_directories(home / "elsewhere");
    UserDirs("XDG_PICTURES_DIR=\"$HOME/Fotos\"\n", home / "elsewhere" / "user-dirs.dirs");
    EXPECT_EQ(engine::find_pictures_folder(Environment()), home / "Fotos");
    // Both files are still there, so this shows that the variable goes before them.
    variables["XDG_PICTURES_DIR"] = "/media/shots";
    EXPECT_EQ(engine::find_pictures_folder(Environment()), "/media/shots");
    variables.clear();
    EXPECT_EQ(engine::find_pictures_folder(Environment()), fs::path()) << "no home: no folder";
}

TEST_F(PicturesFolderTest, EveryCaptureIsKeptUnderANameOfItsOwnAndSaidInHomeTerms) {
    engine::Device device;
    const fs::path written = home / "Screen.png";
    std::ofstream(written) << "png";
    ASSERT_TRUE(device.keep_capture(written).ok()) << "no pictures folder: nothing to do";
    EXPECT_EQ(device.take_kept_capture(), std::nullopt);

    // Neither this folder nor its parent exists yet, so keeping a capture has to create them.
    device.set_pictures_folder(home / "Pictures" / "new");
    std::vector<fs::path> kept;
    // The same file is kept three times in quick succession, so a name made from the source or a
    // coarse time alone would repeat.
    for (int i = 0; i < 3; ++i) {
        const engine::Status status = device.keep_capture(written);
        ASSERT_TRUE(status.ok()) << status.error();
        auto copy = device.take_kept_capture();
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->parent_path(), home / "Pictures" / "new");
        EXPECT_EQ(copy->filename().string().rfind("Emblem ", 0), 0u);
        EXPECT_TRUE(fs::exists(*copy));
        kept.push_back(*copy);
    }
    EXPECT_NE(kept[0], kept[1]);
    EXPECT_NE(kept[1], kept[2]);
    // Each copy is handed out once; after the three taken above nothing is left.
    EXPECT_EQ(device.take_kept_capture(), std::nullopt);
    EXPECT_EQ(engine::path_for_people(kept[0], Environment()).rfind("~/Pictures/new/Emblem ", 0), 0u);
    // A path outside the home folder is shown unchanged.
    EXPECT_EQ(engine::path_for_people("/srv/x.png", Environment()), "/srv/x.png");

    EXPECT_FALSE(device.keep_capture(home / "missing.png").ok());
}

}   // namespace
