/*
 * Builds the whole file in memory, a 44-byte header followed by the samples, then writes it in one
 * go, replacing an existing file.
 */
#include "wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

namespace synth {

namespace {

// WAV fields are little-endian whatever the host is, so bytes are written one by one.
void Put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}   // namespace

bool WriteWav(const std::filesystem::path& file, const std::vector<double>& samples) {
    constexpr std::uint32_t kChannels = 1;
    constexpr std::uint32_t kBytesPerSample = 2;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * kBytesPerSample);

    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes, plus the
    // data.
    Put(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    Put(out, 16, 4);   // size of the format chunk
    Put(out, 1, 2);    // PCM
    Put(out, kChannels, 2);
    Put(out, kSampleRate, 4);
    Put(out, kSampleRate * kChannels * kBytesPerSample, 4);
    Put(out, kChannels * kBytesPerSample, 2);
    Put(out, 8 * kBytesPerSample, 2);
    out += "data";
    Put(out, dataBytes, 4);
    for (double sample : samples) {
        // Scaling by 32767 keeps +1.0 within 16 bits; 32768 would overflow.
        const long value = std::lround(std::clamp(sample, -1.0, 1.0) * 32767.0);
        // Going through int16_t keeps the two's complement bits: -1.0 becomes -32767, or 0x8001,
        // stored low byte first.
        Put(out, static_cast<std::uint32_t>(static_cast<std::int16_t>(value)) & 0xFFFF, 2);
    }

    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(stream);
}

}   // namespace synth
