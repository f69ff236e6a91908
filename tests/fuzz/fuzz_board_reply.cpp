// A board read answer: arbitrary text through the "|" reader. A total it accepts is the decimal
// integer of the second field, the first naming the entry read (fields after the third are
// ignored), and nothing else is ever taken for one.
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
    if (total.kind == Kind::Value) {
        if (!reply.starts_with("Temps|")) std::abort();
        // The total is the second field, whatever follows it.
        std::string_view second = reply.substr(6);
        second = second.substr(0, second.find('|'));
        second.remove_prefix(std::min(second.size(), second.find_first_not_of(" \t\r\n")));
        std::int64_t digits = 0;
        const auto [end, error] = std::from_chars(second.data(), second.data() + second.size(), digits);
        if (error != std::errc{} || end == second.data() || digits != total.value) std::abort();
    }
    return 0;
}
