#pragma once
// The consent form's words in the six interface languages (internal to the house-ads SDK).
namespace engine::ads::house {

struct ConsentTexts {
    const char* code;   // the language's code, as ad requests carry it
    const char* title;
    const char* body;
    const char* accept;
    const char* decline;
};

/// The form's texts for a language as the game numbers them (0 French, 1 English, 2 Spanish,
/// 3 German, 4 Italian, 5 Portuguese); any other number gets French, as the game's own texts do.
const ConsentTexts& consent_texts(int language);

}   // namespace engine::ads::house
