#pragma once
// Reading decimal numbers as std::from_chars does (no leading blanks, no '+', the "C" locale),
// for floating point too: emscripten 3.1.6's standard library, in the web build, has only the
// integer forms of std::from_chars.
#include <charconv>

namespace engine {

std::from_chars_result from_chars_real(const char* first, const char* last, double& value);
std::from_chars_result from_chars_real(const char* first, const char* last, float& value);

namespace detail {
/// The form over strtod that the web build uses (compiled everywhere, so that it is tested
/// against the standard library's).
std::from_chars_result from_chars_strtod(const char* first, const char* last, double& value);
std::from_chars_result from_chars_strtod(const char* first, const char* last, float& value);
}   // namespace detail

}   // namespace engine
