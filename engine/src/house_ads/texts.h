#pragma once
// The consent form's words in the six interface languages (internal to the house-ads SDK).
namespace engine::ads::house {

struct ConsentTexts {
    const char* title;
    const char* body;
};

/// The form's texts for a language as the game numbers them (0 French, 1 English, 2 Spanish,
/// 3 German, 4 Italian, 5 Portuguese); any other number gets French, as the game's own texts do.
const ConsentTexts& consent_texts(int language);

/// The answers, the same in every language.
inline constexpr const char* kAccept = "Accept";
inline constexpr const char* kDecline = "Decline";

}   // namespace engine::ads::house
