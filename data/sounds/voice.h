#pragma once
// The synthesiser's building blocks: decaying sine partials, filtered noise bursts and the
// clean-up every sound gets (no DC, no step at the ends, a fixed peak).
#include <cstdint>
#include <vector>

namespace synth {

using Buffer = std::vector<double>;

/// One sine partial: frequency ratio to the tone's pitch, gain, and decay time constant (s).
struct Partial {
    double ratio = 1;
    double gain = 1;
    double decay = 1;
};

struct Tone {
    double frequency = 440;   // Hz at the start
    double glide = 0;         // pitch change in octaves per second (a bubble rises)
    double attack = 0.002;    // s, smooth rise
    double release = 0.005;   // s, smooth fall at the end of `length`
    double length = 0.05;     // s
    double gain = 1;
    std::vector<Partial> partials;
};

enum class Wrap { No, Yes };

/// Adds `tone` starting at `start` seconds. With Wrap::Yes what passes the end of `out`
/// continues at its start, so a loop has no seam.
void AddTone(Buffer& out, double start, const Tone& tone, Wrap wrap = Wrap::No);

/// Adds a burst of band-passed noise (centre Hz, quality) decaying with time constant `decay`.
void AddNoise(Buffer& out, double start, double length, double centre, double quality, double gain, double decay,
              std::uint32_t seed);

/// Removes DC with a gentle high-pass (about 20 Hz).
void BlockDc(Buffer& out);
/// Subtracts the mean: keeps a loop seamless where a filter would not.
void RemoveMean(Buffer& out);
/// Fades the last `seconds` to silence.
void FadeOut(Buffer& out, double seconds);
/// Scales so that the largest sample is `peak`.
void Normalise(Buffer& out, double peak);

/// The frequency of a MIDI note (69 = A4 = 440 Hz).
double Midi(int note);
/// A buffer of `seconds` of silence.
Buffer Silence(double seconds);

}   // namespace synth
