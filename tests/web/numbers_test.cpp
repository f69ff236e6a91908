// The web build reads decimal numbers over strtod: it must agree with std::from_chars on what
// it takes, where it stops, and what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "engine/numbers.h"

namespace {

// Both parsers start from -7, a value none of the cases spells, so a parser that should leave its
// output untouched is caught if it writes. For "1e999" each has to report the range error, stop
// after all five characters and still hold -7.
template <typename Real>
void ExpectSameAsStandard(const std::string& text) {
    Real standard_value = -7, ours_value = -7;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto standard = std::from_chars(first, last, standard_value);
    const auto ours = engine::detail::from_chars_strtod(first, last, ours_value);
    EXPECT_EQ(ours.ec, standard.ec) << '"' << text << '"';
    if (standard.ec == std::errc::invalid_argument) return;   // where it stops is unspecified then
    EXPECT_EQ(ours.ptr - first, standard.ptr - first) << '"' << text << '"';
    EXPECT_EQ(ours_value, standard_value) << '"' << text << '"';
}

TEST(NumbersTest, StrtodFormAgreesWithTheStandardLibrary) {
    // strtod alone takes more than from_chars: a leading plus or blank, and hexadecimal. So "+1"
    // and " 1" must be refused, while "0x10" must give 0 and stop after one character. "1e39"
    // tells the two types apart: a double holds it, but a float, whose largest value is about
    // 3.4028235e38, does not.
    const char* cases[] = {"1.5",
                           "-2",
                           "0",
                           "-0.25",
                           "1e3",
                           "2.5E-2",
                           ".5",
                           "5.",
                           "1.5x",
                           "12 ",
                           "007",
                           "+1",
                           " 1",
                           "\t2",
                           "",
                           "-",
                           "abc",
                           "x1",
                           "e5",
                           "0x10",
                           "-0x1p3",
                           "1e999",
                           "-1e999",
                           "1e39",
                           "3.4028235e38",
                           "123456789012345678901234567890"};
    for (const char* text : cases) {
        ExpectSameAsStandard<double>(text);
        ExpectSameAsStandard<float>(text);
    }
}

}   // namespace
