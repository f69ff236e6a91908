// A board read answer: arbitrary text through the "|" reader. A total it accepts is the decimal
// integer of the second of two or three fields, the first naming the entry read, and nothing
// else is ever taken for one.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "online/Board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    using Kind = emblem::board::Total::Kind;
    const emblem::board::Total total = emblem::board::ParseTotal(reply, "Temps");
    const std::size_t bar = reply.find('|');
    if (bar == std::string_view::npos && total.kind != Kind::NoSecondField) std::abort();
    if (total.kind != Kind::Value && total.value != 0) std::abort();
    const auto bars = std::count(reply.begin(), reply.end(), '|');
    if (total.kind == Kind::Value && (bars < 1 || bars > 2 || !reply.starts_with("Temps|"))) std::abort();
    return 0;
}
