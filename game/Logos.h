#pragma once
// One logo of the catalogue.
#include <string>

namespace emblem {

struct Logos {
    std::string spriteUnlock;   // the full logo, shown once found (a catalogue picture path)
    std::string spriteLock;     // the logo with its name hidden, shown until found
    std::string name;           // the answer, compared character for character
    std::string lettersLogo;    // the pool tokens separated by single blanks, in display order
};

}   // namespace emblem
