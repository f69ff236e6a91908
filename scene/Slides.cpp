/*
 * Turns the slides XML into a map from trigger to animation clip. TryLoadSlides reads the file and
 * hands its text to TryParseSlides, which checks each element's trigger, has ReadSlide build the
 * clip, and finally checks that no required trigger is absent. The first problem ends the work
 * with an error that says where it is, so a caller never gets a partial map.
 */
#include "scene/Slides.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "engine/xml.h"
#include "scene/TextFile.h"
#include "engine/numbers.h"

namespace emblem {
namespace {

std::optional<float> ParseNumber(const std::string& text) {
    float value = 0;
    const auto [end, error] = engine::from_chars_real(text.data(), text.data() + text.size(), value);
    // The number must take up the whole text: "12px" stops at the p and is refused, as are empty
    // text, infinity and NaN.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// One <slide> element; `where` names it in messages, e.g. "slides file F: slide 3 (\"QM\")".
engine::Result<engine::anim::Clip> ReadSlide(const engine::xml::Node& slide, const std::string& where) {
    engine::anim::Clip clip;
    struct Number {
        const char* attribute;
        float* target;
        bool required;
    };
    // Each target points into `clip`, so a parsed value lands straight in its field, and an
    // optional attribute left out keeps the default that Clip gives it.
    const Number numbers[] = {
        {"from-x", &clip.from_x, true}, {"to-x", &clip.to_x, true},          {"from-y", &clip.from_y, false},
        {"to-y", &clip.to_y, false},    {"duration", &clip.duration, false},
    };
    for (const Number& number : numbers) {
        const std::string text = slide.attribute(number.attribute);
        if (text.empty()) {
            if (number.required) return engine::Error{where + ": attribute \"" + number.attribute + "\" is missing"};
            continue;
        }
        const auto value = ParseNumber(text);
        if (!value) return engine::Error{where + ": " + number.attribute + " \"" + text + "\" is not a number"};
        *number.target = *value;
    }
    // Zero is accepted; only values below it are refused.
    if (clip.duration < 0) return engine::Error{where + ": duration must not be negative"};
    if (const std::string easing = slide.attribute("easing"); !easing.empty()) {
        const auto parsed = engine::anim::parse_easing(easing);
        if (!parsed) {
            return engine::Error{where + ": easing \"" + easing + "\" is not linear, ease-in, ease-out or ease-in-out"};
        }
        clip.easing = *parsed;
    }
    return clip;
}

}   // namespace

engine::Result<SlideClips> TryParseSlides(std::string_view text, const std::string& label) {
    const std::string prefix = "slides file " + label;
    auto document = engine::xml::Document::try_parse(text);
    if (!document) return engine::Error{prefix + ": " + document.error()};

    SlideClips clips;
    int number = 0;
    for (const engine::xml::Node& slide : document.value().elements_named("slide")) {
        // Raised before any check, so messages count slides from 1, even for one without a
        // trigger.
        ++number;
        const std::string trigger = slide.attribute("trigger");
        const std::string where =
            prefix + ": slide " + std::to_string(number) + (trigger.empty() ? std::string() : " (\"" + trigger + "\")");
        if (trigger.empty()) return engine::Error{where + ": attribute \"trigger\" is missing"};
        if (clips.contains(trigger)) return engine::Error{where + ": a second slide for the same trigger"};
        auto clip = ReadSlide(slide, where);
        if (!clip) return engine::Error{clip.error()};
        clips.emplace(trigger, clip.value());
    }
    // Runs after the loop because slides may come in any order. Triggers outside kSlideTriggers
    // are not refused; they stay in the map.
    for (std::string_view trigger : kSlideTriggers) {
        if (!clips.contains(trigger)) {
            return engine::Error{prefix + ": no slide for the trigger \"" + std::string(trigger) + "\""};
        }
    }
    return clips;
}

engine::Result<SlideClips> TryLoadSlides(const std::filesystem::path& file) {
    auto text = TryReadTextFile(file);
    // TryReadTextFile leaves the path out of its errors, so it is added here.
    if (!text) return engine::Error{"slides file " + file.string() + ": " + text.error()};
    return TryParseSlides(text.value(), file.string());
}

}   // namespace emblem
