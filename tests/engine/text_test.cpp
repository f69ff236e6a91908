// Bytes as text: hexadecimal digits in either case, and one printable line out of any bytes.
#include <gtest/gtest.h>

#include <string>

#include "engine/text.h"

namespace {

TEST(TextTest, HexDigitsInEitherCase) {
    const std::string bytes("\x00\x0f\xa5\xff", 4);
    EXPECT_EQ(engine::to_hex(bytes), "000fa5ff");
    EXPECT_EQ(engine::to_hex(bytes, engine::HexCase::Upper), "000FA5FF");
    EXPECT_EQ(engine::to_hex(""), "");
    std::string out = "%";
    engine::append_hex(out, 0x2f, engine::HexCase::Upper);
    EXPECT_EQ(out, "%2F");
}

TEST(TextTest, APrintableLineKeepsUtf8AndEscapesEverythingATerminalWouldActOn) {
    struct Case {
        std::string raw;
        std::string printed;
    };
    const Case cases[] = {
        {"", ""},
        {"end\r", "end\\x0d"},
        {"\r\r\n", "\\x0d\\n"},
        {"\xc2\xa0|\xc2\x9f", "\xc2\xa0|\\xc2\\x9f"},                                // U+00A0 is text, U+009F a control
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},                                    // U+10FFFF, the last code point
        {"\xe0\x80\x80|\xf0\x80\x80\x80", "\\xe0\\x80\\x80|\\xf0\\x80\\x80\\x80"},   // overlong forms
        {"\xe2\x82", "\\xe2\\x82"},                                                  // cut at the end
        {"\xe2(\xa1", "\\xe2(\\xa1"},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::printable_line(c.raw), c.printed) << c.printed;
}

}   // namespace
