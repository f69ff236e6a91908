// A picture: arbitrary bytes through the one picture-header reader, as the network and the
// window read a header and as the catalogue walks a PNG's chunks. A size it accepts must be
// one a header can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/picture_header.h"

namespace {
void CheckSize(const engine::Result<engine::picture::Size>& read) {
    if (!read) return;
    const engine::picture::Size size = read.value();
    if (size.width == 0 || size.height == 0 || size.width > engine::picture::kPngLimit ||
        size.height > engine::picture::kPngLimit)
        std::abort();
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto header = engine::picture::try_read_size(bytes);
    CheckSize(header);
    std::istringstream in{std::string(bytes)};
    const auto walked = engine::picture::try_check_png(in, size);
    CheckSize(walked);
    // The walk reads the same header first: it can only accept a PNG whose header was read.
    if (walked && (!header || header.value().width != walked.value().width)) std::abort();
    return 0;
}
