#pragma once
// Small helpers for the game's reads and writes of UI objects. Every helper accepts a reference
// that names no object (never set in the scene, or destroyed) and then does nothing, so a
// missing scene object never stops a game operation half-way.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ui.h"

namespace emblem::uiaccess {

using engine::ui::Color;
using engine::ui::Image;
using engine::ui::NodeRef;

inline void SetActive(const NodeRef& ref, bool shown) {
    if (ref) ref->active = shown;
}

/// The object's text is the first text component at or below it.
inline void SetText(const NodeRef& ref, std::string text) {
    if (!ref) return;
    if (auto* component = ref->first_text()) component->text = std::move(text);
}

inline std::string TextOf(const NodeRef& ref) {
    if (!ref) return "";
    auto* component = ref->first_text();
    return component ? component->text : "";
}

inline void SetTextColor(engine::ui::Node& node, Color colour) {
    if (auto* component = node.first_text()) component->color = colour;
}

/// A "UI image" field: the object's own image, else the first image below it.
inline Image* ImageOf(const NodeRef& ref) { return ref ? ref->image_at(0) : nullptr; }

inline void SetSprite(const NodeRef& ref, const std::string& sprite) {
    if (auto* image = ImageOf(ref)) image->sprite = sprite;
}

/// A control's position read back from its object name ("0", "1", ...).
inline std::optional<std::int32_t> ParsePosition(std::string_view name) {
    std::int32_t value = 0;
    const char* end = name.data() + name.size();
    auto [ptr, error] = std::from_chars(name.data(), end, value);
    if (error != std::errc{} || ptr != end || name.empty()) return std::nullopt;
    return value;
}

/// The length of a name in characters, as its answer slots count them: a UTF-8 letter such as
/// "É" is one character (one slot), however many bytes it takes.
inline std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

/// The entry `index` of a list, or nullptr when the list is too short (or index negative).
template <typename List>
auto* EntryOf(List& list, std::int64_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? &list[static_cast<std::size_t>(index)]
                                                                       : nullptr;
}

}   // namespace emblem::uiaccess
