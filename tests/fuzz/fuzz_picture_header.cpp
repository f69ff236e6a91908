// A picture file: arbitrary bytes through the PNG header and chunk check. A picture it accepts
// must have a size the game can draw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "scene/PictureCheck.h"

namespace {
std::string PictureFile() {
    // Memory-backed where the system has it: the check reads a file, and the fuzzer writes one
    // for every input.
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/emblem-fuzz-picture-" + std::to_string(getpid()) + ".png";
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string file = PictureFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto checked = emblem::TryCheckPicture(file);
    if (checked && (checked.value().width == 0 || checked.value().width > emblem::kMaxPictureSide ||
                    checked.value().height == 0 || checked.value().height > emblem::kMaxPictureSide))
        std::abort();
    return 0;
}
