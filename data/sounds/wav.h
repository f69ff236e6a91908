#pragma once
// Writes mono 16-bit PCM WAV files.
#include <filesystem>
#include <vector>

namespace synth {

inline constexpr int kSampleRate = 44100;

/// Writes `samples` (-1 to 1, clamped) as a mono 16-bit PCM WAV file at kSampleRate.
/// Returns false when the file cannot be written.
bool WriteWav(const std::filesystem::path& file, const std::vector<double>& samples);

}   // namespace synth
