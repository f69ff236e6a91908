// Emblem's sound synthesiser: writes the game's clicks, win jingle, wrong-answer buzz and music loop as WAV
// files. Run by the build; the same bytes come out on every run (fixed noise seeds, no clock).
//
//   emblem_synth OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "voice.h"
#include "wav.h"

namespace synth {
namespace {

// Clicks peak lower than the jingle: the game plays them at full volume many times a minute.
constexpr double kClickPeak = 0.6;
constexpr double kWinPeak = 0.8;
constexpr double kMusicPeak = 0.45;

Buffer Finish(Buffer sound, double peak) {
    BlockDc(sound);
    FadeOut(sound, 0.003);
    Normalise(sound, peak);
    return sound;
}

// A soft wooden tick: two inharmonic modes of a small block and a short knock of noise.
Buffer WoodenTick() {
    Buffer out = Silence(0.040);
    AddTone(out, 0,
            {.frequency = 1150,
             .attack = 0.0008,
             .length = 0.040,
             .partials = {{1.0, 1.0, 0.008}, {2.76, 0.35, 0.004}, {5.4, 0.12, 0.002}}});
    AddNoise(out, 0, 0.012, 1800, 2.5, 0.5, 0.002, 0x1234567u);
    return Finish(std::move(out), kClickPeak);
}

// A bubble pop: a round sine whose pitch rises fast while it fades.
Buffer BubblePop() {
    Buffer out = Silence(0.050);
    AddTone(out, 0,
            {.frequency = 480,
             .glide = 24,
             .attack = 0.003,
             .length = 0.050,
             .partials = {{1.0, 1.0, 0.014}, {2.0, 0.12, 0.008}}});
    return Finish(std::move(out), kClickPeak);
}

// A bright tap: high, quick partials over a tiny click of high noise.
Buffer BrightTap() {
    Buffer out = Silence(0.035);
    AddTone(out, 0,
            {.frequency = 2500,
             .attack = 0.0005,
             .length = 0.035,
             .partials = {{1.0, 1.0, 0.006}, {1.5, 0.45, 0.004}, {2.41, 0.2, 0.0025}}});
    AddNoise(out, 0, 0.006, 5200, 1.2, 0.35, 0.0012, 0x9e3779b9u);
    return Finish(std::move(out), kClickPeak);
}

// The wrong-answer buzz: two low, soft notes a semitone apart falling a little, with a dull
// knock at the start. Short and quiet enough to hear many times.
Buffer WrongBuzz() {
    constexpr double kLength = 0.26;
    Buffer out = Silence(kLength);
    for (const auto& [start, note] : {std::pair{0.0, 50}, std::pair{0.11, 49}}) {
        AddTone(out, start,
                {.frequency = Midi(note),
                 .glide = -0.6,
                 .attack = 0.006,
                 .release = 0.04,
                 .length = kLength - start - 0.01,
                 .gain = 0.9,
                 .partials = {{1.0, 1.0, 0.09}, {2.0, 0.4, 0.06}, {3.0, 0.18, 0.04}}});
    }
    AddNoise(out, 0, 0.02, 400, 1.5, 0.35, 0.006, 0x51f15eedu);
    return Finish(std::move(out), kClickPeak);
}

// A bell: slightly stretched partials, the high ones dying first.
Tone Bell(int note, double length, double gain) {
    return {.frequency = Midi(note),
            .attack = 0.003,
            .release = 0.05,
            .length = length,
            .gain = gain,
            .partials = {{1.0, 1.0, 0.55},
                         {2.0, 0.45, 0.30},
                         {3.01, 0.22, 0.18},
                         {4.2, 0.14, 0.10},
                         {5.43, 0.08, 0.06},
                         {1.003, 0.35, 0.7}}};
}

// The win jingle: a rising C major arpeggio of bells closing on a bright chord.
Buffer WinJingle() {
    constexpr double kLength = 1.2;
    Buffer out = Silence(kLength);
    const std::pair<double, int> arpeggio[] = {{0.00, 72}, {0.08, 76}, {0.16, 79}, {0.24, 84}};
    for (const auto& [start, note] : arpeggio) AddTone(out, start, Bell(note, kLength - start, 0.8));
    for (int note : {84, 88, 91}) AddTone(out, 0.36, Bell(note, kLength - 0.36, 0.45));
    AddTone(out, 0.36, Bell(96, kLength - 0.36, 0.18));
    FadeOut(out, 0.15);
    return Finish(std::move(out), kWinPeak);
}

// The music loop: eight chords of two seconds (C Am F G C Em F G) under a soft pentatonic
// melody and a light bass. Every note that runs past the end wraps to the start, so the
// loop has no seam.
Buffer MusicLoop() {
    constexpr double kChord = 2.0;
    constexpr double kStep = 0.5;   // one melody step
    Buffer out = Silence(8 * kChord);

    const std::vector<std::vector<int>> chords = {{60, 64, 67}, {57, 60, 64}, {57, 60, 65}, {55, 59, 62},
                                                  {60, 64, 67}, {55, 59, 64}, {57, 60, 65}, {55, 59, 62}};
    const int bass[] = {48, 45, 41, 43, 48, 40, 41, 43};
    for (std::size_t c = 0; c < chords.size(); ++c) {
        const double start = static_cast<double>(c) * kChord;
        for (int note : chords[c])
            AddTone(out, start,
                    {.frequency = Midi(note),
                     .attack = 0.35,
                     .release = 0.5,
                     .length = kChord + 0.5,
                     .gain = 0.12,
                     .partials = {{1.0, 1.0, 3.0}, {2.0, 0.25, 1.2}, {3.0, 0.06, 0.6}}},
                    Wrap::Yes);
        for (double beat : {0.0, 1.0})
            AddTone(out, start + beat,
                    {.frequency = Midi(bass[c]),
                     .attack = 0.02,
                     .release = 0.2,
                     .length = 0.95,
                     .gain = 0.28,
                     .partials = {{1.0, 1.0, 0.7}, {2.0, 0.3, 0.3}}},
                    Wrap::Yes);
    }

    struct Note {
        int step, steps, midi;
    };
    const Note melody[] = {{0, 1, 76},  {1, 1, 79},  {2, 2, 81},  {4, 1, 79},  {5, 1, 76},  {6, 2, 72},
                           {8, 1, 69},  {9, 1, 72},  {10, 1, 74}, {11, 1, 72}, {12, 2, 74}, {14, 2, 67},
                           {16, 1, 76}, {17, 1, 79}, {18, 2, 84}, {20, 1, 83}, {21, 1, 79}, {22, 2, 76},
                           {24, 1, 77}, {25, 1, 76}, {26, 2, 72}, {28, 1, 74}, {29, 1, 67}, {30, 2, 71}};
    for (const Note& note : melody)
        AddTone(out, note.step * kStep,
                {.frequency = Midi(note.midi),
                 .attack = 0.012,
                 .release = 0.12,
                 .length = note.steps * kStep + 0.25,
                 .gain = 0.3,
                 .partials = {{1.0, 1.0, 0.9}, {2.0, 0.22, 0.35}, {3.0, 0.07, 0.15}}},
                Wrap::Yes);

    RemoveMean(out);
    Normalise(out, kMusicPeak);
    return out;
}

}   // namespace
}   // namespace synth

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: emblem_synth OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::pair<const char*, std::function<synth::Buffer()>> sounds[] = {
        {"click1.wav", synth::WoodenTick}, {"click2.wav", synth::BubblePop}, {"click3.wav", synth::BrightTap},
        {"win.wav", synth::WinJingle},     {"music.wav", synth::MusicLoop},  {"wrong.wav", synth::WrongBuzz},
    };
    for (const auto& [name, make] : sounds) {
        if (!synth::WriteWav(folder / name, make())) {
            std::fprintf(stderr, "emblem_synth: cannot write %s\n", (folder / name).c_str());
            return 1;
        }
    }
    return 0;
}
