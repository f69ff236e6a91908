// The online settings file: every member optional, anything malformed refused in one line.
#include <gtest/gtest.h>

#include "app/Settings.h"

namespace {

// Gives settings text straight to the parser, so no file is needed: the second argument is only
// the name that error messages carry. Accepted texts are checked for defaults and overrides, and
// refused ones for an error that starts with the file's name and goes on to the cause.
TEST(Settings, AnEmptyObjectKeepsTheDefaultsAndMembersOverrideThem) {
    auto defaults = emblem::TryParseSettings("{}", "online.json");
    ASSERT_TRUE(defaults.ok());
    EXPECT_TRUE(defaults.value().online);
    EXPECT_EQ(defaults.value().backend_url, "http://127.0.0.1:8750");
    EXPECT_EQ(defaults.value().consent_geography, "auto");

    // The unknown member "later" does not make the file fail.
    auto set = emblem::TryParseSettings(
        R"({"online": false, "backend_url": "https://play.example/", "board_public_code": "0123456789abcdef01234567",
            "consent_geography": "eea", "consent_test_device": "0123456789ABCDEF0123456789ABCDEF", "later": [1]})",
        "online.json");
    ASSERT_TRUE(set.ok()) << set.error();
    EXPECT_FALSE(set.value().online);
    EXPECT_EQ(set.value().backend_url, "https://play.example") << "a base URL keeps no trailing slash";
    EXPECT_EQ(set.value().board_public_code, "0123456789abcdef01234567");
}

TEST(Settings, MalformedFilesAreRefusedNamingTheFileAndTheMember) {
    // Each text is paired with a fragment of its error. 1e400 is past the largest double, about
    // 1.8e308, so it fails while the JSON is read and the message names no member. The lower-case
    // device value has the right length and is refused for its case alone.
    const std::pair<const char*, const char*> cases[] = {
        {"{\"online\": tru", "not valid JSON"},
        {"[1, 2]", "must hold a JSON object"},
        {R"({"online": "yes"})", "\"online\" must be true or false"},
        {R"({"backend_url": 8750})", "\"backend_url\" must be a text"},
        {R"({"board_public_code": "../../admin"})", "\"board_public_code\" must be 24 hexadecimal"},
        {R"({"board_private_code": "short"})", "\"board_private_code\" must be 44 characters"},
        {R"({"consent_test_device": "0123456789abcdef0123456789abcdef"})",
         "\"consent_test_device\" must be 32 upper-case"},
        {R"({"consent_geography": "mars"})", "\"consent_geography\" must be"},
        {R"({"title_id": "t", "unused": 1e400})", "not valid JSON"},
    };
    for (const auto& [text, expected] : cases) {
        auto settings = emblem::TryParseSettings(text, "/home/p/online.json");
        ASSERT_FALSE(settings.ok()) << text;
        EXPECT_EQ(settings.error().rfind("settings file /home/p/online.json: ", 0), 0u) << settings.error();
        EXPECT_NE(settings.error().find(expected), std::string::npos) << settings.error();
    }
}

}   // namespace
