/*
 * Builds sounds by adding into a caller's buffer of doubles at kSampleRate. Silence sets the
 * length, AddTone and AddNoise mix on top of what is already there without enlarging it, and
 * BlockDc, RemoveMean, FadeOut and Normalise then rework the whole buffer in place. Normalise
 * belongs last, since filtering or fading after it could move the peak. Layers may sum past 1
 * until then, as nothing here clips.
 */
#include "voice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "wav.h"

namespace synth {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// sin^2 ramp: no corner at either end, so no audible click.
double SmoothRamp(double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    const double s = std::sin(0.5 * std::numbers::pi * x);
    return s * s;
}

std::size_t Samples(double seconds) {
    return static_cast<std::size_t>(std::lround(std::max(0.0, seconds) * kSampleRate));
}

// A fixed xorshift generator: the same noise on every run and every standard library.
struct Noise {
    // Must start nonzero: the shifts and XORs would keep a zero state at zero for good.
    std::uint32_t state;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // A nonzero state runs from 1 to 4294967295, which this maps to just above -1 up to
        // exactly 1.
        return state / 2147483647.5 - 1.0;
    }
};

}   // namespace

void AddTone(Buffer& out, double start, const Tone& tone, Wrap wrap) {
    if (out.empty()) return;
    const std::size_t first = Samples(start);
    const std::size_t count = Samples(tone.length);
    std::vector<double> phases(tone.partials.size(), 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t index = first + i;
        if (index >= out.size()) {
            if (wrap == Wrap::No) break;
            // A note at 15 s lasting 1.25 s in a 16 s loop puts its last 0.25 s at the start of
            // the buffer.
            index %= out.size();
        }
        const double t = static_cast<double>(i) / kSampleRate;
        const double pitch = tone.frequency * std::exp2(tone.glide * t);
        const double envelope = SmoothRamp(t / tone.attack) * SmoothRamp((tone.length - t) / tone.release);
        double sample = 0;
        for (std::size_t p = 0; p < tone.partials.size(); ++p) {
            const Partial& partial = tone.partials[p];
            // Phase is accumulated sample by sample because the pitch may glide: a sine of the
            // current pitch times t would sweep at the wrong rate. The fmod keeps it within one
            // turn.
            phases[p] = std::fmod(phases[p] + kTwoPi * pitch * partial.ratio / kSampleRate, kTwoPi);
            sample += partial.gain * std::exp(-t / partial.decay) * std::sin(phases[p]);
        }
        out[index] += tone.gain * envelope * sample;
    }
}

void AddNoise(Buffer& out, double start, double length, double centre, double quality, double gain, double decay,
              std::uint32_t seed) {
    // Band-pass biquad (constant peak gain), as in the usual audio filter cookbook.
    const double w = kTwoPi * centre / kSampleRate;
    const double alpha = std::sin(w) / (2 * quality);
    const double a0 = 1 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0;
    const double a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    Noise noise{seed};
    const std::size_t first = Samples(start);
    const std::size_t count = Samples(length);
    for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double x = noise.next();
        // The band-pass has no x1 term, as its middle feed-forward coefficient is zero; x1 is kept
        // only to become x2.
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        out[first + i] += gain * std::exp(-t / decay) * SmoothRamp(t / 0.0005) * y;
    }
}

void BlockDc(Buffer& out) {
    const double r = 1.0 - kTwoPi * 20.0 / kSampleRate;
    double previousIn = 0, previousOut = 0;
    for (double& sample : out) {
        const double y = sample - previousIn + r * previousOut;
        previousIn = sample;
        previousOut = y;
        sample = y;
    }
}

void RemoveMean(Buffer& out) {
    if (out.empty()) return;
    double sum = 0;
    for (double sample : out) sum += sample;
    const double mean = sum / static_cast<double>(out.size());
    for (double& sample : out) sample -= mean;
}

void FadeOut(Buffer& out, double seconds) {
    const std::size_t count = std::min(out.size(), Samples(seconds));
    for (std::size_t i = 0; i < count; ++i)
        out[out.size() - 1 - i] *= SmoothRamp(static_cast<double>(i) / static_cast<double>(count));
}

void Normalise(Buffer& out, double peak) {
    double largest = 0;
    for (double sample : out) largest = std::max(largest, std::abs(sample));
    // Pure silence has no peak to scale by, and dividing by zero would fill the buffer with NaN.
    if (largest == 0) return;
    for (double& sample : out) sample *= peak / largest;
}

double Midi(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

Buffer Silence(double seconds) { return Buffer(Samples(seconds), 0.0); }

}   // namespace synth
