/*
 * Reads a float or double from a character range and reports the outcome in the form of
 * std::from_chars. Where the standard library offers the floating-point overloads, parse passes
 * the work to them; elsewhere it goes to parse_strtod, which narrows strtod to the same grammar.
 * The functions in detail take the strtod path whichever branch the build picks.
 */
#include "engine/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace engine {
namespace {

// strtod on a copy that ends in a NUL, after turning away what std::from_chars does not take.
template <typename Real>
std::from_chars_result parse_strtod(const char* first, const char* last, Real& value) {
    const char* digits = first != last && *first == '-' ? first + 1 : first;
    // strtod would skip leading white space and accept a plus sign. The test looks past one minus,
    // so "-+1" is refused as well, and so are an empty range and a lone "-".
    if (digits == last || *digits == '+' || *digits == ' ' || *digits == '\t' || *digits == '\n' || *digits == '\r' ||
        *digits == '\f' || *digits == '\v')
        return {first, std::errc::invalid_argument};
    std::string text(first, last);
    // No hexadecimal form: "0x1p3" reads as the 0 before the x.
    if (last - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        text.resize(static_cast<std::size_t>(digits - first) + 1);
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // be taken for this number's.
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    const auto used = static_cast<std::size_t>(end - text.c_str());
    if (used == 0) return {first, std::errc::invalid_argument};
    const char* stop = first + used;
    // Underflow may set ERANGE too; the test for infinity limits this refusal to overflow. `value`
    // stays untouched on each error return.
    if (errno == ERANGE && (parsed == HUGE_VAL || parsed == -HUGE_VAL)) return {stop, std::errc::result_out_of_range};
    const Real converted = static_cast<Real>(parsed);
    // For a float, "1e39" is finite as a double and infinite once narrowed. A written "inf" is
    // already infinite before that and passes.
    if (std::isinf(converted) && !std::isinf(parsed)) return {stop, std::errc::result_out_of_range};
    value = converted;
    return {stop, std::errc()};
}

template <typename Real>
std::from_chars_result parse(const char* first, const char* last, Real& value) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    return std::from_chars(first, last, value);
#else
    return parse_strtod(first, last, value);
#endif
}

}   // namespace

std::from_chars_result from_chars_real(const char* first, const char* last, double& value) {
    return parse(first, last, value);
}

std::from_chars_result from_chars_real(const char* first, const char* last, float& value) {
    return parse(first, last, value);
}

namespace detail {
std::from_chars_result from_chars_strtod(const char* first, const char* last, double& value) {
    return parse_strtod(first, last, value);
}
std::from_chars_result from_chars_strtod(const char* first, const char* last, float& value) {
    return parse_strtod(first, last, value);
}
}   // namespace detail

}   // namespace engine
