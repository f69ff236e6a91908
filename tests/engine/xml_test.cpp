// The XML reader: error positions, text, element lookup and child walks.
#include <gtest/gtest.h>

#include "engine/xml.h"

namespace {

using engine::xml::Document;

Document parse(std::string_view text) {
    // EXPECT rather than ASSERT, since a fatal assertion can only stand in a function that returns
    // void. The reader's message goes into the failure.
    auto parsed = Document::try_parse(text);
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error());
    return parsed.release();
}

TEST(Xml, AMalformedTextIsAnErrorStartingWithLineAndColumn) {
    struct Case {
        const char* text;
        const char* position;
    };
    const Case cases[] = {
        {"<a>\n  <b></a>", "2:8: "},                   // the closing tag of the wrong element
        {"<a>\n<b>\n\n  <c x=1/></b></a>", "4:8: "},   // an unquoted attribute value
        {"<a></b>", "1:6: "},
        {"", "1:1: "},   // no element at all
    };
    for (const Case& c : cases) {
        auto parsed = Document::try_parse(c.text);
        ASSERT_FALSE(parsed.ok()) << c.text;
        // With a start of 0, rfind can match only at index 0, so this checks a prefix.
        EXPECT_EQ(parsed.error().rfind(c.position, 0), 0u) << c.text << " gave " << parsed.error();
        EXPECT_GT(parsed.error().size(), std::string_view(c.position).size())
            << "the position comes with a description";
    }
}

TEST(Xml, InnerTextJoinsAllTextBelowInDocumentOrderWithoutComments) {
    const Document document =
        parse("<string name='intro'>Find <b>the <i>logo</i></b><!-- not shown --> now<![CDATA[ <fast>]]>!</string>");
    EXPECT_EQ(document.root().inner_text(), "Find the logo now <fast>!");
    // 233 and E9 are the same code point in decimal and hexadecimal; both must come out as the two
    // UTF-8 bytes C3 A9.
    EXPECT_EQ(parse("<a>caf&#233; &amp; th&#xE9;</a>").root().inner_text(), "caf\xC3\xA9 & th\xC3\xA9");
    // Blank-only text counts: a lone blank, and the blank between two elements.
    EXPECT_EQ(parse("<a> </a>").root().inner_text(), " ");
    EXPECT_EQ(parse("<a><b>x</b> <c>y</c></a>").root().inner_text(), "x y");
}

TEST(Xml, ElementsNamedFindsEveryDepthInDocumentOrder) {
    // Element 2 lies inside element 1, which has the searched name itself, so a match must not end
    // the descent. The order is that of the opening tags.
    const Document document = parse(
        "<languages><string id='1'><string id='2'/></string><English><string id='3'/></English>"
        "<string id='4'/></languages>");
    std::vector<std::string> ids;
    for (const auto& element : document.elements_named("string")) ids.push_back(element.attribute("id"));
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_TRUE(document.elements_named("French").empty());
}

TEST(Xml, ChildrenListsElementsTextAndCommentsInOrder) {
    const Document document = parse("<a>text<b key='v'/><!--note--><c/></a>");
    const auto children = document.root().children();
    // Fatal, because the checks below index up to 3.
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(document.root().name(), "a");
    EXPECT_FALSE(children[0].is_element());
    EXPECT_EQ(children[0].name(), "");
    EXPECT_EQ(children[0].inner_text(), "text");
    EXPECT_EQ(children[1].name(), "b");
    EXPECT_EQ(children[1].attribute("key"), "v");
    // A missing attribute reads as an empty string instead of failing.
    EXPECT_EQ(children[1].attribute("missing"), "");
    EXPECT_FALSE(children[2].is_element());
    // A comment keeps its place among the children but yields no text.
    EXPECT_EQ(children[2].inner_text(), "");
    EXPECT_EQ(children[3].name(), "c");
}

}   // namespace
