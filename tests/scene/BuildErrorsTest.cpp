// Building refuses every file it cannot use, says which file and where, and builds nothing.
#include <functional>
#include <regex>

#include "tests/scene/SceneTestSupport.h"

namespace emblem::testing {
namespace {

// `path` as a regular expression that matches it literally.
std::string Literal(const std::filesystem::path& path) {
    // Each special character gets a backslash, so a path ending in "broken.json" becomes
    // "broken\.json" and its dot matches a dot alone. In the replacement, "$&" stands for the
    // character just matched.
    return std::regex_replace(path.string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// Tests edit options_ or the files it points to, then build; the base fixture supplies a set of
// working inputs to start from.
class BuildErrorsTest : public OwnSceneTest {
protected:
    // Builds with the current options_ and returns the error text. An unexpected success is
    // reported as a test failure and returns an empty string, which none of the patterns below can
    // match.
    std::string FailureOf() {
        auto& built = Build();
        if (built) {
            ADD_FAILURE() << "the scene was built";
            return {};
        }
        // Nothing was made: no class described, no sprite registered.
        EXPECT_EQ(engine_->registry().find_class("GameManager"), nullptr);
        // Build() makes a new engine each time, so a count above zero comes from this attempt and
        // not from an earlier case.
        EXPECT_EQ(engine_->sprites().size(), 0u);
        // Returned by value, because the next Build() destroys the result this reference points
        // to.
        return built.error();
    }
    // A data folder of the test's own holding only this slides file.
    std::filesystem::path UseSlides(const std::string& text) {
        // The folder holds no sprites, so a case using it can only test errors about the slides
        // file.
        options_.data_folder = temp_.path() / "data";
        WriteFile(options_.data_folder / "slides.xml", text);
        return options_.data_folder / "slides.xml";
    }
};

// The control for the table below: since the untouched inputs build, a failure there comes from
// the one input the case broke.
TEST_F(BuildErrorsTest, TheTestInputsBuild) {
    auto& built = Build();
    ASSERT_TRUE(built) << built.error();
}

TEST_F(BuildErrorsTest, EveryUnusableFileIsNamedWithWhereItBreaks) {
    struct BadInput {
        const char* what;
        // Breaks one input; returns the pattern (a regular expression) the message must match.
        std::function<std::string()> apply;
    };
    const BadInput cases[] = {
        {"missing catalogue",
         [this] {
             options_.catalogue = temp_.path() / "absent.json";
             return "^catalogue " + Literal(options_.catalogue) + ": ";
         }},
        {"malformed catalogue",
         [this] {
             options_.catalogue = temp_.path() / "broken.json";
             WriteFile(options_.catalogue, "{\n  \"classic\": {\n    \"levels\": [,\n");
             return "^catalogue " + Literal(options_.catalogue) + ": .*line 3, column \\d+";
         }},
        {"missing language file",
         [this] {
             options_.language_file = temp_.path() / "absent.xml";
             return "^language file " + Literal(options_.language_file) + ": no such file";
         }},
        {"malformed language file",
         [this] {
             WriteFile(options_.language_file, "<languages>\n  <language>\n    <jouer>Play</langue>\n</languages>\n");
             return "^language file " + Literal(options_.language_file) + ": 3:\\d+: ";
         }},
        {"language file without languages",
         [this] {
             WriteFile(options_.language_file, "<languages/>\n");
             return "^language file " + Literal(options_.language_file) + ": .+";
         }},
        {"missing slides file",
         [this] {
             // This folder is never created, so the slides file inside it cannot exist either.
             options_.data_folder = temp_.path() / "empty";
             return "^slides file " + Literal(options_.data_folder / "slides.xml") + ": no such file";
         }},
        {"malformed slides file",
         [this] {
             const auto file = UseSlides("<slides>\n  <slide trigger=\"QM\" from-x=\"0\" to-x=\"-1080\">\n</slides>\n");
             return "^slides file " + Literal(file) + ": 3:\\d+: ";
         }},
        {"slides file missing a trigger",
         [this] {
             // Well-formed XML with just the QM slide; EM is the missing trigger the message has
             // to name.
             const auto file =
                 UseSlides("<slides>\n  <slide trigger=\"QM\" from-x=\"0\" to-x=\"-1080\"/>\n</slides>\n");
             return "^slides file " + Literal(file) + ": no slide for the trigger \"EM\"";
         }},
    };
    const SceneOptions good = options_;
    for (const BadInput& input : cases) {
        SCOPED_TRACE(input.what);
        options_ = good;
        // Two cases overwrite the language file in place. Restoring options_ brings back only its
        // path, so its contents must be written again or later cases would fail for the wrong
        // reason.
        WriteFile(good.language_file, SmallLanguageFile());
        const std::string pattern = input.apply();
        const std::string message = FailureOf();
        // The patterns are anchored at the start only, so the parser's own wording may follow
        // freely.
        EXPECT_TRUE(std::regex_search(message, std::regex(pattern)))
            << "message: " << message << "\npattern: " << pattern;
    }
}

}   // namespace
}   // namespace emblem::testing
