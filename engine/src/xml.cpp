#include "engine/xml.h"

#include <algorithm>
#include <cassert>
#include <pugixml.hpp>

namespace engine::xml {

namespace {
pugi::xml_node as_pugi(const void* node) {
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(node)));
}

// Walks without recursion: a deeply nested document must not exhaust the stack.
void append_text(pugi::xml_node top, std::string& out) {
    pugi::xml_node node = top.first_child();
    while (node) {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata) out += node.value();
        // Comments, processing instructions and declarations hold no text of the document.
        if (type == pugi::node_element && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != top && !node.next_sibling()) node = node.parent();
        if (node == top) break;
        node = node.next_sibling();
    }
}

// pugixml reports a byte offset; people want a line and a column, both counted from 1.
std::string position(std::string_view text, std::ptrdiff_t offset) {
    const std::size_t end = std::min(text.size(), static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, offset)));
    const std::string_view before = text.substr(0, end);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t last_break = before.rfind('\n');
    const std::size_t column = last_break == std::string_view::npos ? end + 1 : end - last_break;
    return std::to_string(line) + ":" + std::to_string(column);
}
}   // namespace

struct Document::Impl {
    pugi::xml_document document;
};

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Result<Document> Document::try_parse(std::string_view text) {
    Document parsed;
    // Comments are kept as nodes (they show up among children()), and inner_text skips them.
    // Blank-only text is text too: a key may hold a single blank, and "x" " " "y" joins to "x y".
    const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_ws_pcdata;
    const pugi::xml_parse_result result =
        parsed.impl_->document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    if (!result) return Error{position(text, result.offset) + ": " + result.description()};
    return parsed;
}

std::vector<Node> Document::elements_named(std::string_view name) const {
    assert(impl_ && "use of a moved-from xml::Document");
    std::vector<Node> found;
    // Depth first, parents before children: document order, without recursion.
    pugi::xml_node node = impl_->document.first_child();
    while (node) {
        if (node.type() == pugi::node_element && name == node.name()) found.push_back(Node(node.internal_object()));
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        while (node && !node.next_sibling()) node = node.parent();
        if (node) node = node.next_sibling();
    }
    return found;
}

Node Document::root() const {
    assert(impl_ && "use of a moved-from xml::Document");
    return Node(impl_->document.document_element().internal_object());
}

std::string Node::name() const {
    const pugi::xml_node node = as_pugi(node_);
    return node.type() == pugi::node_element ? node.name() : std::string();
}

bool Node::is_element() const { return as_pugi(node_).type() == pugi::node_element; }

std::string Node::inner_text() const {
    const pugi::xml_node node = as_pugi(node_);
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return node.value();
    std::string text;
    append_text(node, text);
    return text;
}

std::vector<Node> Node::children() const {
    std::vector<Node> nodes;
    for (pugi::xml_node child : as_pugi(node_).children()) nodes.push_back(Node(child.internal_object()));
    return nodes;
}

std::string Node::attribute(std::string_view attribute_name) const {
    const std::string wanted(attribute_name);
    return as_pugi(node_).attribute(wanted.c_str()).value();
}

}   // namespace engine::xml
