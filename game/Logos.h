#pragma once
// One logo of the catalogue.
#include <string>
#include <vector>

namespace emblem {

struct Logos {
    std::string spriteUnlock;   // the full logo, shown once found (a catalogue picture path)
    std::string spriteLock;     // the logo with its name hidden, shown until found
    std::string name;           // the answer, compared character for character
    std::string lettersLogo;    // the pool tokens separated by single blanks, in display order
};

/// The pool tokens of `lettersLogo`, or the words of `name`: every blank separates two
/// tokens, so consecutive blanks give empty tokens, as the pool shows them.
inline std::vector<std::string> SplitAtBlanks(const std::string& text) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ' ') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

}   // namespace emblem
