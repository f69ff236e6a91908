#pragma once
// The XML document reader: parse a text, list the elements of a name in document order, walk
// an element's child nodes, read a node's name and inner text.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result.h"

namespace engine::xml {

class Document;

/// A node of a parsed document (element, text, comment ...). Valid while its Document lives.
class Node {
public:
    /// The element name; empty for text and comment nodes.
    std::string name() const;
    bool is_element() const;
    /// All text inside the node with markup removed (comments excluded).
    std::string inner_text() const;
    /// Direct child nodes in document order.
    std::vector<Node> children() const;
    /// The value of an attribute, empty when absent.
    std::string attribute(std::string_view attribute_name) const;

private:
    friend class Document;
    explicit Node(const void* node) : node_(node) {}
    const void* node_;
};

class Document {
public:
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    /// Parses `text`. A malformed text is an error "LINE:COLUMN: what is wrong".
    static Result<Document> try_parse(std::string_view text);

    /// Every element named `name`, at any depth, in document order.
    std::vector<Node> elements_named(std::string_view name) const;
    /// The document's root element.
    Node root() const;

private:
    Document();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}   // namespace engine::xml
