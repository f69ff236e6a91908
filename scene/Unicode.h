#pragma once
// Unicode for the scene's loaders. Game code compares names byte for byte, so every name and
// token is brought to one form when the catalogue is read.
#include <string>
#include <string_view>

#include "engine/result.h"

namespace emblem {

/// The text in normalisation form C: a letter and its accent typed as two code points become
/// the one composed character ("E" + U+0301 is "É"). The error says the text is not UTF-8.
engine::Result<std::string> TryComposeNfc(std::string_view text);

}   // namespace emblem
