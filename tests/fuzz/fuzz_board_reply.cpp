// A board read answer: arbitrary text through the "|" reader. A total it accepts is the decimal
// integer of the second field, and nothing else is ever taken for one.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "online/Board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const emblem::board::Total total = emblem::board::ParseTotal(reply);
    const std::size_t bar = reply.find('|');
    if (bar == std::string_view::npos && total.kind != emblem::board::Total::Kind::NoSecondField) std::abort();
    if (total.kind != emblem::board::Total::Kind::Value && total.value != 0) std::abort();
    return 0;
}
