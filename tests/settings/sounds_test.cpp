// The sounds the build synthesised: the format the audio output expects, levels that neither
// clip nor carry DC, clean ends, a seamless music loop, and the same bytes on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tests/settings/LanguageFile.h"
#include "tests/support/Fixture.h"

namespace emblem::testing {
namespace {

const std::filesystem::path kSounds = std::filesystem::path(EMBLEM_GENERATED_DATA_DIR) / "sounds";

struct Wav {
    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::vector<std::int16_t> samples;
    // Samples divided by rate is the length for a single channel only; the format test requires
    // one channel. A rate of 0 gives 0 instead of a division by zero.
    double seconds() const { return rate ? static_cast<double>(samples.size()) / rate : 0; }
};

std::uint32_t Little(const std::string& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    // Goes from the last byte to the first because the lowest byte is stored first: 44 AC 00 00
    // becomes 0xAC44, which is 44100. The cast to unsigned char stops bytes from 0x80 up being
    // sign-extended into the higher bits.
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// Walks the RIFF chunks: the format chunk and the data chunk may come in any order.
std::optional<Wav> ReadWav(const std::filesystem::path& file) {
    const std::string bytes = ReadWholeFile(file);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return std::nullopt;
    Wav wav;
    // Chunks start after the 12-byte RIFF header, and each has an 8-byte header of its own, a name
    // and a size. Fewer than 8 bytes left over at the end are ignored.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = Little(bytes, at + 4, 4);
        // A chunk that claims more bytes than the file holds makes the whole file unreadable, so a
        // truncated sound fails instead of looking merely short.
        if (at + 8 + size > bytes.size()) return std::nullopt;
        if (id == "fmt ") {
            wav.format = static_cast<std::uint16_t>(Little(bytes, at + 8, 2));
            wav.channels = static_cast<std::uint16_t>(Little(bytes, at + 10, 2));
            wav.rate = Little(bytes, at + 12, 4);
            // The sample width sits 14 bytes into the chunk body; the byte rate and block size
            // between it and the sample rate are not read.
            wav.bits = static_cast<std::uint16_t>(Little(bytes, at + 22, 2));
        } else if (id == "data") {
            // `i + 1 < size` leaves out a lone last byte, which cannot form a 16-bit sample.
            for (std::size_t i = 0; i + 1 < size; i += 2)
                wav.samples.push_back(static_cast<std::int16_t>(Little(bytes, at + 8 + i, 2)));
        }
        // RIFF pads chunks to an even length without counting the pad byte in the size: a chunk of
        // size 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return wav;
}

struct Expected {
    const char* file;
    // Bounds of the allowed length, both inclusive. `loops` selects which check is made on the
    // first and last samples.
    double shortest, longest;   // seconds
    bool loops;
};
constexpr Expected kExpected[] = {
    {"click1.wav", 0.03, 0.06, false}, {"click2.wav", 0.03, 0.06, false}, {"click3.wav", 0.03, 0.06, false},
    {"win.wav", 0.8, 1.5, false},      {"music.wav", 16, 24, true},       {"wrong.wav", 0.15, 0.4, false},
};

TEST(SoundsTest, AreMono16BitPcmAtTheExpectedLengthAndLevels) {
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.file);
        const std::optional<Wav> wav = ReadWav(kSounds / e.file);
        ASSERT_TRUE(wav) << "not a WAV file";
        EXPECT_EQ(wav->format, 1);
        EXPECT_EQ(wav->channels, 1);
        EXPECT_EQ(wav->bits, 16);
        EXPECT_EQ(wav->rate, 44100u);
        EXPECT_GE(wav->seconds(), e.shortest);
        EXPECT_LE(wav->seconds(), e.longest);
        ASSERT_FALSE(wav->samples.empty());

        int peak = 0;
        double sum = 0;
        int largestStep = 0;
        for (std::size_t i = 0; i < wav->samples.size(); ++i) {
            // The magnitude is taken as an int because that of -32768 does not fit in 16 bits.
            peak = std::max(peak, std::abs(static_cast<int>(wav->samples[i])));
            sum += wav->samples[i];
            if (i) largestStep = std::max(largestStep, std::abs(wav->samples[i] - wav->samples[i - 1]));
        }
        EXPECT_LT(peak, 32000) << "too close to clipping";
        EXPECT_GT(peak, 8000) << "too quiet";
        // The mean of all samples shows how far the wave as a whole is shifted from zero.
        EXPECT_LT(std::abs(sum / static_cast<double>(wav->samples.size())), 30.0) << "DC offset";

        const int first = wav->samples.front(), last = wav->samples.back();
        // A loop may begin and end away from zero as long as the jump between the two is no
        // sharper than the music itself. A sound played once starts from silence and returns to
        // it, so both its ends must lie near zero.
        if (e.loops) {
            // Going from the last sample back to the first is no bigger a step than any inside.
            EXPECT_LE(std::abs(last - first), largestStep);
        } else {
            EXPECT_LT(std::abs(first), 200) << "starts with a click";
            EXPECT_LT(std::abs(last), 200) << "stops with a click";
        }
    }
}

TEST(SoundsTest, TheThreeClicksDiffer) {
    const std::string a = ReadWholeFile(kSounds / "click1.wav");
    const std::string b = ReadWholeFile(kSounds / "click2.wav");
    const std::string c = ReadWholeFile(kSounds / "click3.wav");
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
}

#ifdef EMBLEM_SYNTH
TEST(SoundsTest, TheSynthesiserWritesTheSameBytesOnEveryRun) {
    TempFolder again;
    // The quotes keep a path containing spaces as one argument.
    const std::string command = std::string("\"") + EMBLEM_SYNTH + "\" \"" + again.path().string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary files on a mismatch.
    // If neither file could be read, the two empty strings would be equal, but ReadWholeFile has
    // already failed the test.
    for (const Expected& e : kExpected)
        EXPECT_TRUE(ReadWholeFile(again.path() / e.file) == ReadWholeFile(kSounds / e.file)) << e.file;
}
#endif

}   // namespace
}   // namespace emblem::testing
