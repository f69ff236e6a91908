// The registry: argument parsing and calls by name with parsed arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/registry.h"

namespace {

using engine::detail::next_word;

TEST(RegistryArguments, NextWordSkipsBlanksAndLeavesTheSeparatorInTheRest) {
    std::string_view rest = "  first\tsecond  third ";
    EXPECT_EQ(next_word(rest), "first");
    EXPECT_EQ(rest, "\tsecond  third ");
    EXPECT_EQ(next_word(rest), "second");
    EXPECT_EQ(next_word(rest), "third");
    EXPECT_EQ(next_word(rest), "");
    EXPECT_EQ(next_word(rest), "");
}

TEST(RegistryArguments, ParsesIntegersBoolsAndFloatsAndRefusesAnythingElse) {
    struct Case {
        enum Kind { Int, Bool, Float } kind;
        const char* word;
        bool good;
        double value;
    };
    const Case cases[] = {
        {Case::Int, "0", true, 0},
        {Case::Int, "-17", true, -17},
        {Case::Int, "2147483647", true, 2147483647.0},
        {Case::Int, "-2147483648", true, -2147483648.0},
        {Case::Int, "2147483648", false, 0},
        {Case::Int, "-2147483649", false, 0},
        {Case::Int, "12x", false, 0},
        {Case::Int, "1.5", false, 0},
        {Case::Int, "0x10", false, 0},
        {Case::Int, "", false, 0},
        {Case::Bool, "true", true, 1},
        {Case::Bool, "false", true, 0},
        {Case::Bool, "True", false, 0},
        {Case::Bool, "1", false, 0},
        {Case::Bool, "", false, 0},
        {Case::Float, "1.5", true, 1.5},
        {Case::Float, "-2", true, -2},
        {Case::Float, "1e3", true, 1000},
        {Case::Float, "1.5x", false, 0},
        {Case::Float, "abc", false, 0},
        {Case::Float, "nan", false, 0},
        {Case::Float, "inf", false, 0},
        {Case::Float, "1e99", false, 0},
        {Case::Float, "", false, 0},
    };
    for (const Case& c : cases) {
        bool good = false;
        double value = 0;
        std::string error;
        switch (c.kind) {
        case Case::Int: {
            auto parsed = engine::detail::parse_int32(c.word);
            good = parsed.ok();
            if (good) value = parsed.value();
            else error = parsed.error();
            break;
        }
        case Case::Bool: {
            auto parsed = engine::detail::parse_bool(c.word);
            good = parsed.ok();
            if (good) value = parsed.value();
            else error = parsed.error();
            break;
        }
        case Case::Float: {
            auto parsed = engine::detail::parse_float(c.word);
            good = parsed.ok();
            if (good) value = parsed.value();
            else error = parsed.error();
            break;
        }
        }
        EXPECT_EQ(good, c.good) << '"' << c.word << '"';
        if (good && c.good) {
            EXPECT_DOUBLE_EQ(value, c.value) << '"' << c.word << '"';
        }
        if (!good && *c.word) {
            EXPECT_NE(error.find(c.word), std::string::npos) << "the error quotes the word: " << error;
        }
    }
}

struct Logo {
    std::string name;
};

// A scene class with the argument shapes the game's operations use.
struct Quiz {
    std::vector<Logo> logos{{"first"}, {"second"}};
    std::vector<Logo> other_logos;
    std::vector<std::int32_t> counts;
    std::int32_t level = 0;

    std::vector<std::string> calls;
    const std::vector<Logo>* received = nullptr;

    void Generate(std::int32_t number, const std::vector<Logo>& list, bool animate, bool modes) {
        received = &list;
        calls.push_back("Generate " + std::to_string(number) + " " + std::to_string(list.size()) + " " +
                        (animate ? "true" : "false") + " " + (modes ? "true" : "false"));
    }
    void Say(std::string text) { calls.push_back("Say [" + text + "]"); }
    void Label(std::int32_t slot, const std::string& text) {
        calls.push_back("Label " + std::to_string(slot) + " [" + text + "]");
    }
    void Enter(std::int32_t value) { calls.push_back("Enter " + std::to_string(value)); }
    void Scale(float factor) { calls.push_back("Scale " + std::to_string(factor)); }
    void Reset() { calls.push_back("Reset"); }
    void Post(float score, std::string name, bool open) {
        calls.push_back("Post " + std::to_string(score) + " [" + name + "] " + (open ? "true" : "false"));
    }

    void describe(engine::ClassInfo& info) {
        info.list_field("logos", logos)
            .list_field("otherLogos", other_logos)
            .field("counts", &counts)
            .field("level", &level)
            .operation("Generate", *this, &Quiz::Generate)
            .operation("Say", *this, &Quiz::Say)
            .operation("Label", *this, &Quiz::Label)
            .operation("Enter", *this, &Quiz::Enter)
            .operation("Scale", *this, &Quiz::Scale)
            .operation("Reset", *this, &Quiz::Reset)
            .operation("Post", *this, &Quiz::Post);
    }
};

struct RegistryTest : ::testing::Test {
    engine::Registry registry;
    Quiz quiz;
    void SetUp() override { quiz.describe(registry.add_class("Quiz")); }
};

TEST_F(RegistryTest, AListArgumentIsTheVeryListTheFieldNames) {
    const engine::Status called = registry.call("Quiz.Generate", "3 Quiz.logos true false");
    ASSERT_TRUE(called.ok()) << called.error();
    EXPECT_EQ(quiz.calls, (std::vector<std::string>{"Generate 3 2 true false"}));
    EXPECT_EQ(quiz.received, &quiz.logos) << "the operation must get the list itself, not a copy";
}

TEST_F(RegistryTest, CallsParseEachShapeOfArguments) {
    const std::pair<const char*, const char*> calls[] = {
        {"Quiz.Say", "hello  big world "},   // a string is the rest of the line, one blank dropped
        {"Quiz.Say", ""},
        {"Quiz.Label", "7 two words"},
        {"Quiz.Enter", " -4 "},
        {"Quiz.Scale", "0.5"},
        {"Quiz.Reset", ""},
        {"Quiz.Post", "3.7 Essai false"},   // a string before other parameters leaves them their words
        {"Quiz.Post", "-0.5  two  words  true "},
        {"Quiz.Post", "1 true"},
    };
    for (const auto& [name, arguments] : calls) {
        const engine::Status called = registry.call(name, arguments);
        EXPECT_TRUE(called.ok()) << name << " " << arguments << ": " << called.error();
    }
    EXPECT_EQ(quiz.calls,
              (std::vector<std::string>{"Say [hello  big world ]", "Say []", "Label 7 [two words]", "Enter -4",
                                        "Scale 0.500000", "Reset", "Post 3.700000 [Essai] false",
                                        "Post -0.500000 [ two  words] true", "Post 1.000000 [] true"}));
}

TEST_F(RegistryTest, BadCallsAreErrorsAndNeverReachTheOperation) {
    struct Case {
        const char* name;
        const char* arguments;
        const char* error;
    };
    const Case cases[] = {
        {"Nope.Generate", "", "no class Nope"},
        {"Quiz.Nope", "", "no operation Quiz.Nope"},
        {"Quiz.Enter", "ten", "argument 1: \"ten\" is not an integer"},
        {"Quiz.Enter", "", "argument 1: missing integer"},
        {"Quiz.Enter", "1 2", "too many arguments"},
        {"Quiz.Reset", "now", "too many arguments"},
        {"Quiz.Generate", "3 Quiz.missing true false", "argument 2: no field Quiz.missing"},
        {"Quiz.Generate", "3 Quiz.counts true false", "argument 2: Quiz.counts is not a list of that kind"},
        {"Quiz.Generate", "3 Quiz.level true false", "argument 2: Quiz.level is not a list of that kind"},
        {"Quiz.Generate", "3 Quiz.logos true maybe", "argument 4: \"maybe\" is not true or false"},
        {"Quiz.Generate", "3 Quiz.logos true", "argument 4: missing true or false"},
        {"Quiz.Post", "3.7 Essai", "argument 3: \"Essai\" is not true or false"},
        {"Quiz.Post", "many Essai true", "argument 1: \"many\" is not a number"},
    };
    for (const Case& c : cases) {
        const engine::Status called = registry.call(c.name, c.arguments);
        ASSERT_FALSE(called.ok()) << c.name << " " << c.arguments;
        EXPECT_EQ(called.error(), c.error) << c.name << " " << c.arguments;
    }
    EXPECT_TRUE(quiz.calls.empty());
}

TEST_F(RegistryTest, ListsOfAnotherFieldWithTheSameTypeAreAccepted) {
    ASSERT_TRUE(registry.call("Quiz.Generate", "1 Quiz.otherLogos false true").ok());
    EXPECT_EQ(quiz.received, &quiz.other_logos);
}

TEST_F(RegistryTest, FieldsAreFoundByQualifiedName) {
    const engine::FieldRef* level = registry.find_field("Quiz.level");
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(std::holds_alternative<std::int32_t*>(*level));
    EXPECT_EQ(std::get<std::int32_t*>(*level), &quiz.level);
    EXPECT_EQ(registry.find_field("Quiz.nothing"), nullptr);
    EXPECT_EQ(registry.find_field("level"), nullptr);
    EXPECT_EQ(&registry.add_class("Quiz"), registry.find_class("Quiz")) << "adding a class again returns it";
}

TEST_F(RegistryTest, ABindingCallsItsOperationAndLogsAFailure) {
    engine::Log log;
    registry.binding("Quiz.Enter", "5", log)();
    EXPECT_EQ(quiz.calls, (std::vector<std::string>{"Enter 5"}));
    EXPECT_TRUE(log.unread().empty());

    registry.binding("Quiz.Enter", "five", log)();
    const auto lines = log.take_unread();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, engine::LogLevel::Error);
    EXPECT_NE(lines[0].text.find("Quiz.Enter"), std::string::npos) << lines[0].text;
    EXPECT_NE(lines[0].text.find("\"five\" is not an integer"), std::string::npos) << lines[0].text;
}

}   // namespace
