// Built when the game is compiled without its SDL window back end.
#include <iostream>

#include "app/App.h"

namespace emblem {

int RunWindow(const AppOptions&) {
    std::cerr << "emblem: this build has no window; use --console\n";
    return 2;
}

}   // namespace emblem
